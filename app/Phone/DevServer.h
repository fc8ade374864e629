#pragma once

#include "app/Phone/DevCommand.h"

#include <QFuture>
#include <QObject>
#include <QStringList>
#include <optional>

namespace mirovanti {

struct HostProcessSpec;

// The development server of one project's web app, as the phone preview
// drives it: its detected command, state, output and a known fix for a
// failed start. Main thread; every change of what it publishes emits
// `changed`.
class DevServer : public QObject {
    Q_OBJECT
public:
    struct State {
        enum class Kind { idle, starting, running, failed };
        Kind kind = Kind::idle;
        // The address served at while running; the message to show once failed.
        QString text;

        static State idle() { return {}; }
        static State starting() { return {Kind::starting, {}}; }
        static State running(const QString& address) { return {Kind::running, address}; }
        static State failed(const QString& message) { return {Kind::failed, message}; }
        bool operator==(const State&) const = default;
    };
    static constexpr int logLimit = 400;

    using QObject::QObject;

    // None when nothing in the project starts a web app, and until the
    // search of the project's files, which this asks for, has answered.
    virtual std::optional<DevCommand> command() const = 0;
    // The search's answer, on this thread: what tells whether the project
    // has an app. The search reads files off this thread.
    virtual QFuture<std::optional<DevCommand>> resolveCommand() = 0;
    virtual State state() const = 0;
    // A command line that mends a known start failure.
    virtual std::optional<QString> fix() const = 0;
    // Found running and adopted rather than started here.
    virtual bool isExternal() const = 0;
    // The newest lines, oldest first, at most `logLimit`.
    virtual QStringList log() const = 0;
    // The command line last run for the server.
    virtual std::optional<QString> lastCommand() const = 0;

    // Starts the server (or adopts one already running); the state moves
    // through starting to running or failed.
    virtual void start() = 0;
    virtual void restart() = 0;
    // Back to idle, once what the app runs for the server has ended.
    virtual void stop() = 0;
    // Shows the project's app, served by something else at the address, as
    // running; nothing while a server of its own runs.
    virtual void adopt(const QString& address) = 0;

    // ---- Processes and ports of this computer ----

    // The process that listens on a port and the folder it works in (empty
    // when it cannot be read).
    struct Listener {
        qint32 pid = 0;
        QString cwd;
        bool operator==(const Listener&) const = default;
    };

    // How the line is started: through the login shell (a server's is
    // /bin/bash), which replaces itself with the command, in the command's
    // folder, with the tools' browser, telemetry and colours off and, on this
    // computer, the login shell's search path. Reads the shell's PATH: off
    // the GUI thread.
    static HostProcessSpec spec(const DevCommand& command, const QString& line,
                                const std::optional<QString>& shell, bool remote);
    // A line of terminal output as the terminal finally shows it: control
    // sequences dropped, the last redraw of a progress line, trimmed.
    static QString plain(const QString& line);
    // None when nothing listens on the port. A socket whose holder this
    // account cannot see gives process id 0 and no folder. Blocking.
    static std::optional<Listener> listener(quint16 port);
    // Whether the listener works in the app's folder, above it or inside it.
    static bool isOurs(const Listener& listener, const QString& appDirectory);
    // Sends SIGTERM to the process, its process group and every descendant,
    // and SIGKILL to whatever of them is still there after `killGrace`.
    static void terminateTree(qint32 pid);
    // Waits, at most `killGrace`, for every tree being stopped to end, then
    // kills what is left: the quit does not leave them behind.
    static void finishTerminations();
    static constexpr int killGraceMs = 5000;

Q_SIGNALS:
    void changed();
};

} // namespace mirovanti
