#pragma once

// A tool folder for agents that run away from the desktop app: the seven
// helper scripts, each turning a command line into one request to a base
// address chosen by the caller. The scripts hold the token, so the folder and
// every script in it are private to the person. Nothing in the app calls it.

#include <QString>
#include <QStringList>
#include <QUuid>
#include <variant>

namespace mirovanti::ToolDirectory {

// Every file written, in order.
inline const QStringList names = { QStringLiteral("agent"), QStringLiteral("thread"), QStringLiteral("ctx"),
                                   QStringLiteral("browser"), QStringLiteral("panel"), QStringLiteral("mac"),
                                   QStringLiteral("phone") };
// The commands the desktop app answers under "/bridge/".
inline const QStringList macBridged
    = { QStringLiteral("browser"), QStringLiteral("panel"), QStringLiteral("mac"), QStringLiteral("phone") };

// The base address: a given URL, or the host daemon on this computer's
// loopback at the port written into the scripts.
struct Url {
    QString address;
    bool operator==(const Url&) const = default;
};
struct Hostd {
    bool operator==(const Hostd&) const = default;
};
using Host = std::variant<Url, Hostd>;

// Writes all seven scripts, replacing older ones; `codex` and `gemini` say
// which engines the `agent` help names. Throws the first file system error.
void write(const QString& folder, quint16 port, const QString& token, const QUuid& projectID, const Host& host,
           bool codex, bool gemini);

} // namespace mirovanti::ToolDirectory
