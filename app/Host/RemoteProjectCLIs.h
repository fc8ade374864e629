#pragma once

#include "core/CLI/ProjectCLIRecord.h"
#include "core/CLI/ProjectCLIStatus.h"
#include "core/Foundation/Environment.h"
#include "core/Foundation/FutureWaiters.h"
#include "app/Models/Project.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace mirovanti {

class HostdClient;

// The command-line tools of projects on a server: their records, tokens and
// actions go to the host daemon, their sign-ins run in an ssh terminal on the
// host's shared master, and remote terminals load their logins without any
// token passing through this machine. One project's requests run one after
// another. Main thread.
class RemoteProjectCLIs : public QObject {
    Q_OBJECT
public:
    using Statuses = QHash<QString, ProjectCLIStatus>;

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

    // A sign-in terminal's local program; "/usr/bin/false" with nothing else when none can run.
    struct Launch {
        QString executable = QStringLiteral("/usr/bin/false");
        QStringList arguments;
        Environment environment;
    };

    // What this side uses of the project tool store, which lives above it
    // and installs itself with these.
    struct Store {
        std::function<std::optional<Project>(const QUuid& projectID)> project;
        std::function<bool(const QUuid& projectID)> hostNeedsUpdate;
        std::function<void(const QUuid& projectID, bool needsUpdate)> setHostNeedsUpdate;
        std::function<void(const QUuid& projectID, const QString& text)> setError;
        std::function<void(const QUuid& projectID)> refresh;
    };

    static inline const QString capability = QStringLiteral("project-clis");

    static RemoteProjectCLIs& shared();
    explicit RemoteProjectCLIs(QObject* parent = nullptr);

    // The daemon client of a live host; default: the host registry's.
    std::function<std::shared_ptr<HostdClient>(const QString& hostID)> client;

    void install(Store store) { m_store = std::move(store); }

    // Sends the project's records before it reads the statuses.
    QFuture<Statuses> status(const QUuid& projectID);
    // Queues the records of a server project for its daemon; nothing for another.
    void recordsChanged(const QUuid& projectID, const std::vector<ProjectCLIRecord>& records);
    // Whether the token was accepted and queued: trimmed, it must be neither
    // empty, the signed-out placeholder nor hold a CR, LF or NUL.
    bool token(const QString& token, const QString& cliID, const QUuid& projectID);
    // Queues "remove", "capture" or "signout"; the project's pending task,
    // which tells whether the daemon did it (else the error is the project's).
    QFuture<bool> action(const QString& action, const QString& cliID, const QUuid& projectID);
    // Needs an earlier connection (a status read) for the host's home.
    Launch signInLaunch(const QString& cliID, const QUuid& projectID) const;

    // The tool environment of a remote project's terminal.
    QFuture<TerminalEnvironment> terminalEnvironment(const QUuid& projectID);
    // Shell text placed before a remote terminal's command: a file is sourced
    // and removed; a script runs and says the logins are unavailable.
    static QString terminalPrefix(const TerminalEnvironment& environment);

    // The one ssh argument of a sign-in: into the folder, the tools'
    // environment without tokens, the home's tool folders first on the path, the command.
    static QString signInLine(const QStringList& argv, const ProjectCLIRecord& record,
                              const std::vector<ProjectCLIRecord>& records, const QString& home,
                              const QUuid& projectID, const QString& path);
    // What a terminal loads when the daemon cannot be reached; no token in it.
    static QString secretFreeScript(const std::vector<ProjectCLIRecord>& records, const std::optional<QString>& home,
                                    const QUuid& projectID);
    // "<home>/cli/<UPPER-UUID>".
    static QString cliRoot(const QString& home, const QUuid& projectID);

private:
    using Action = std::function<QFuture<void>(HostdClient& daemon)>;

    std::optional<Project> project(const QUuid& projectID) const;
    std::vector<ProjectCLIRecord> records(const QUuid& projectID) const;
    // The client of the project's host once its daemon has shown the capability.
    QFuture<std::shared_ptr<HostdClient>> connection(const QUuid& projectID);
    // Runs after the project's last queued action, whatever its outcome.
    QFuture<bool> enqueue(const QUuid& projectID, Action action);
    // Ends when the project's last queued action has (a future of its own each time).
    QFuture<void> pending(const QUuid& projectID);

    Store m_store;
    QHash<QUuid, QString> m_homes;
    // A future takes one continuation: the waiters of an action get their own.
    struct Queued {
        bool ended = false;
        FutureWaiters<void> waiters;
    };
    QHash<QUuid, std::shared_ptr<Queued>> m_pending;
};

} // namespace mirovanti
