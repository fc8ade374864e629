#pragma once

#include "core/CLI/ProjectCLIEnvironment.h"
#include "core/CLI/ProjectCLIRecord.h"
#include "core/CLI/ProjectCLIStatus.h"
#include "core/Foundation/Environment.h"
#include "core/Foundation/Error.h"
#include "app/CLI/ProjectCLITokens.h"
#include "app/Models/Project.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace mirovanti {

struct EngineEnvironmentHooks;
class RemoteProjectCLIs;

// A failed installation of a project tool; `code` is 1 when none could run,
// else the install command's exit code.
class ProjectCLIError : public Error {
public:
    ProjectCLIError(int code, const QString& message) : Error(message), m_code(code) {}
    int code() const { return m_code; }

private:
    int m_code;
};

// The logins of the outside command-line tools of each project: their records
// (in the project store), their folders (0700, under the support folder's
// "cli/<UPPER-UUID>"), their tokens (keychain items of "Mirovanti.ProjectCLI",
// account "<UPPER-UUID>/<id>"), their statuses, and the environment every
// launch in a local project gets. Lives on the main thread.
//
// The keychain is reached off the main thread (`ProjectCLITokens`): each token
// is kept in memory after its first read and that copy follows every write and
// delete as it is asked for, so `apply` never waits for the Secret Service. A
// token not read yet counts as none until its read has come back: every local
// project's tokens are read at launch, and `apply` starts the read of any it misses.
class ProjectCLIs : public QObject {
    Q_OBJECT
public:
    using Statuses = QHash<QString, ProjectCLIStatus>;
    using RootProvider = std::function<QString(const QUuid& projectID)>;
    // Both may throw. Both run on one worker, one call at a time, in the order asked for.
    using ReadToken = std::function<std::optional<QString>(const QString& key)>;
    using WriteToken = std::function<void(const std::optional<QString>& token, const QString& key)>;
    using RemoteStatusProvider = std::function<QFuture<Statuses>(const QUuid& projectID)>;
    using RecordsChanged = std::function<void(const QUuid& projectID, const std::vector<ProjectCLIRecord>& records)>;

    static inline const QString keychainService = QStringLiteral("Mirovanti.ProjectCLI");

    static ProjectCLIs& shared();
    ProjectCLIs(RootProvider rootProvider, ReadToken readToken, WriteToken writeToken, QObject* parent = nullptr);

    // The time limits of the tools' own commands; tests shorten them.
    std::chrono::milliseconds commandTimeLimit {std::chrono::seconds(20)};
    std::chrono::milliseconds installTimeLimit {std::chrono::seconds(300)};

    // The search path of the tools' runs: the login shell's as far as known, never waited for.
    std::function<QString()> searchPath;

    // Set by the remote side: told of every record change, and the reader of
    // a remote project's statuses (without one, a remote project needs a host update).
    RecordsChanged onRecordsChanged;
    RemoteStatusProvider remoteStatusProvider;
    // Sets both and hands the remote side every sign-in, token and action of
    // a server project.
    void installRemote(RemoteProjectCLIs& remote);

    // Per project, each tool's status from the last refresh; in memory only.
    const QHash<QUuid, Statuses>& status() const { return m_status; }
    void setStatus(const QUuid& projectID, Statuses statuses);
    // Remote projects whose host daemon cannot serve tool logins.
    const QSet<QUuid>& hostNeedsUpdate() const { return m_hostNeedsUpdate; }
    void setHostNeedsUpdate(const QUuid& projectID, bool needsUpdate);
    // The last error text of each project's tool actions.
    const QHash<QUuid, QString>& errors() const { return m_errors; }
    void setError(const QUuid& projectID, const std::optional<QString>& text);

    // "<support>/cli/<UPPER-UUID>", the shared service's tool root of a project.
    static QString defaultRoot(const QUuid& projectID);
    // "<UPPER-UUID>/<id>".
    static QString tokenKey(const QUuid& projectID, const QString& cliID);
    // Creates the folder and its missing parents with mode 0700 and tightens
    // an existing one to 0700. Throws Error.
    static void directory(const QString& path);

    std::optional<Project> project(const QUuid& projectID) const;
    // A new revision, and the remote side is told of the records.
    void changed(const QUuid& projectID);
    // Outcomes are in the store and in `errors`.
    void add(const QString& cliID, const std::optional<CustomCLI>& custom, const QUuid& projectID);
    // Finished once the token is deleted and the record removed, or the error set.
    QFuture<void> remove(const QString& cliID, const QUuid& projectID);
    // Deletes the tool's token, then the folders no other tool of the project
    // uses by then; fails with the first keychain or file error.
    QFuture<void> clear(const ProjectCLIRecord& record, const QUuid& projectID);

    // The stored tokens by tool id, as far as they have been read.
    ProjectCLIEnvironment::Tokens tokens(const QUuid& projectID, bool agentsOnly) const;
    // Reads the tokens of the local project's tools not yet in memory; finished
    // once they are there and every keychain write asked for before has landed
    // (a token whose read failed is read again on its next use).
    QFuture<void> loadTokens(const QUuid& projectID) const;
    // Blocks until every keychain call asked for has ended: at quit, while the
    // keychain's own machinery is still there, so no token saved last is lost.
    void waitForKeychain() { m_tokens.waitForDone(); }
    // Gives the launch the tool logins of the local project whose folder holds
    // the path (with agentsOnly, agents' tools only); anything else leaves it unchanged.
    void apply(Environment& environment, const std::optional<QString>& path, bool agentsOnly) const;
    // Every engine the broker launches gets its project's agent logins from this service.
    void amendEngineHooks(EngineEnvironmentHooks& hooks);
    // This program's environment with the known search path and all of the project's tool logins.
    Environment processEnvironment(const QUuid& projectID) const;
    // The same for a run on behalf of one tool: another tool's token variable holds the placeholder.
    Environment toolEnvironment(const QUuid& projectID, const QString& cliID) const;

    // Probes the project's tools again; finished once the result is stored or dropped as stale.
    QFuture<void> refresh(const QUuid& projectID);

    // "Project CLIs: ..." naming the tools the project's agents may use and
    // their logins; none when there are none (or no such project).
    std::optional<QString> briefingLine(const QUuid& projectID) const;

    // ---- Sign-in, sign-out, install ------------------------------------------------------

    // What the sign-in terminal runs; "/usr/bin/false" with nothing else when no sign-in can run.
    struct SignInLaunch {
        QString executable = QStringLiteral("/usr/bin/false");
        QStringList arguments;
        Environment environment;
        bool operator==(const SignInLaunch&) const = default;
    };
    SignInLaunch signInLaunch(const QString& cliID, const QUuid& projectID) const;
    // These three give at once the token to launches and the tool the unknown
    // status; their futures tell whether the keychain stored it (its error is in `errors`).
    // Stores the token the tool's own sign-in wrote into its folder and deletes
    // that file once stored (a failed store keeps it).
    QFuture<bool> captureToken(const QString& cliID, const QUuid& projectID);
    // Trimmed; refuses an empty, placeholder or multi-line token.
    QFuture<bool> saveToken(const QString& token, const QString& cliID, const QUuid& projectID);
    QFuture<bool> storePastedToken(const QString& token, const QString& cliID, const QUuid& projectID);
    // None when there is nothing to sign out.
    std::optional<QFuture<void>> signOut(const QString& cliID, const QUuid& projectID);
    // The catalog's install command, where this system can run it; fails
    // with ProjectCLIError or the error that kept the command from starting.
    QFuture<void> install(const QString& cliID, const QUuid& projectID);
    // Whether `install` can run anything for the tool here.
    bool canInstall(const QString& cliID, const QUuid& projectID) const;

Q_SIGNALS:
    void statusChanged();
    void hostNeedsUpdateChanged();
    void errorsChanged();

private:
    std::optional<ProjectCLIRecord> record(const QUuid& projectID, const QString& cliID) const;
    QUuid newRevision(const QUuid& projectID);
    // The token keys of a local project's tools that have token variables.
    QStringList tokenKeys(const QUuid& projectID, bool agentsOnly) const;
    void setOneStatus(const QUuid& projectID, const QString& cliID, const ProjectCLIStatus& status);
    std::optional<QStringList> installCommand(const QString& cliID, const QUuid& projectID) const;

    RootProvider m_rootProvider;
    QPointer<RemoteProjectCLIs> m_remote;

    QHash<QUuid, Statuses> m_status;
    QSet<QUuid> m_hostNeedsUpdate;
    QHash<QUuid, QString> m_errors;
    QHash<QUuid, QUuid> m_revisions;

    // Const lookups start reads of what they miss.
    mutable ProjectCLITokens m_tokens;
};

} // namespace mirovanti
