#pragma once

#include <QString>

namespace mirovanti {

// Recognises, in Codex's standard-error log, a record saying that an MCP
// server of the user's Codex account needs a sign-in, and names the server.
class CodexStderrClassifier {
public:
    struct Classification {
        enum class Kind { needsSignIn, other };
        Kind kind = Kind::other;
        QString server; // needsSignIn: the address's host in lower case, or "an MCP server"
        friend bool operator==(const Classification&, const Classification&) = default;
    };

    // One standard-error line, without its line end.
    static Classification classify(const QString& line);
    // The note shown once per server and conversation.
    static QString note(const QString& server);
};

} // namespace mirovanti
