#pragma once

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

namespace mirovanti {

// Links the project-tools store of this machine to the remote hosts'
// project-tools registry.
class RemoteProjectCLIs {
public:
    // What a remote terminal runs before its command for the project's tool logins.
    struct TerminalEnvironment {
        enum class Kind {
            none,   // the project has no tool logins
            file,   // `text` is the path of an environment file the daemon prepared on the host
            script, // the daemon could not be reached: `text` is a script without secrets
        };
        Kind kind = Kind::none;
        QString text;
    };

    static RemoteProjectCLIs& shared();

    // Keeps a weak link to the store (none: the shared project-tools store).
    void install(QObject* store = nullptr) { m_store = store; }

    // The tool environment of a remote project's terminal. No daemon prepares
    // one yet, so every project gets none.
    QFuture<TerminalEnvironment> terminalEnvironment(const QUuid& projectID) const;
    // Shell text placed before a remote terminal's command: a file is sourced
    // and removed; a script runs and says the logins are unavailable.
    static QString terminalPrefix(const TerminalEnvironment& environment);

private:
    QPointer<QObject> m_store;
};

} // namespace mirovanti
