#pragma once

// The short-lived `codex app-server` processes that the usage probe and the
// compaction start: JSON-RPC 2.0 over standard input and output, one JSON
// object per line. The server leaves by itself once its input is closed.

#include "core/Foundation/Environment.h"
#include "core/Host/HostValues.h"

#include <QByteArray>
#include <chrono>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace mirovanti {

class HostProcess;
template <typename T> class HostStream;
using HostByteStream = HostStream<QByteArray>;

namespace CodexAppServer {

// The process: "app-server --listen stdio://" with exactly `environment`,
// a stdin pipe, standard error apart and unread, its own process group.
HostProcessSpec spec(const QString& executable, const Environment& environment,
                     const std::optional<QString>& workingDirectory, std::chrono::milliseconds timeLimit);

// A JSON-RPC 2.0 message: a request with an id, a notification without.
nlohmann::json message(std::optional<qint64> id, const char* method, const std::optional<nlohmann::json>& params);
// The "initialize" request (id 1) as this client, then "initialized".
std::vector<nlohmann::json> handshake(const QString& clientVersion);
// Each message on a line of its own (keys sorted, slashes plain), each
// ended by a line feed.
QByteArray lines(const std::vector<nlohmann::json>& messages);

// The lines of an output stream, taken one at a time on a thread that may
// wait: bytes before each line feed are a line, and a last line without
// one counts when the stream ends.
class OutputLines {
public:
    explicit OutputLines(const std::shared_ptr<HostByteStream>& output);

    struct Next {
        enum class Kind { line, ended, timedOut };
        Kind kind;
        QByteArray line; // line only, without its line feed
    };
    // Waits for the next line until the deadline (none: until the stream ends).
    Next next(std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

// Closes the server's input, sends it SIGTERM when it has not left 2 s
// later and SIGKILL 2 s after that, and waits for its end (a host that
// reports no end 2 s after the kill gives the status of a lost host).
HostExitStatus shutDown(HostProcess& process);

} // namespace CodexAppServer
} // namespace mirovanti
