#pragma once

// Moves a project folder of this computer to a connected server: counts it,
// checks the destination through the server's host daemon, streams a tar of it
// through the host's ssh master into "<destination>.partial-xxxxxxxx", puts that
// in place, prunes its git worktrees, registers it under a new id and turns
// the store's record into the remote project's. The local folder is only read.
// One mover belongs to one move sheet and runs one move at a time. Main thread.

#include "app/Host/MoveError.h"
#include "app/Host/MovePlan.h"
#include "app/Host/MoveResult.h"
#include "core/Host/HostValues.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUuid>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace mirovanti {

class HostProcess;
class HostRegistry;
class HostdClient;
class ProjectHost;
class SSHConnection;
struct Project;

// Phase and counts of a running move.
struct MoveProgress {
    enum class Phase { idle, counting, checking, copying, finishing };

    Phase phase = Phase::idle;
    // Entries the copy has listed so far; not capped at the total.
    std::int64_t filesDone = 0;
    // The plan's entry count; none while unknown or when the count failed.
    std::optional<std::int64_t> filesTotal;

    bool operator==(const MoveProgress&) const = default;
};

// The local programs of the copy (tests replace them): a shell that knows
// "set -o pipefail", a BSD tar that lists each entry as "a <path>", and ssh.
struct ProjectMoverPrograms {
    QString shell = QStringLiteral("/bin/bash");
    QString tar = QStringLiteral("/usr/bin/bsdtar");
    QString ssh = QStringLiteral("/usr/bin/ssh");
};

class ProjectMover : public QObject {
    Q_OBJECT
public:
    // What a move needs of the layers above the host layer, installed at
    // launch by the conversation layer. Until then no project counts as busy
    // and a finished move changes no store.
    struct Lookups {
        // How many of the project's conversations are working.
        std::function<int(const QUuid& projectID)> workingCount;
        // Replaces the moved project's record by the remote one in `store`
        // (a ProjectStore), or in the live store when it is none.
        std::function<void(QObject* store, const QUuid& projectID, const QString& hostID, const QString& path,
                           const MoveResult& result)>
            completeMove;
    };
    static Lookups& lookups();

    using Programs = ProjectMoverPrograms;

    // The 22 names excluded at any depth, folders and files alike.
    static const QStringList& excludedNames();

    // `registry`: none gives HostRegistry::shared(). `runner` runs the local
    // half of the copy: this computer's host.
    ProjectMover(QObject* store, HostRegistry* registry, ProjectHost& runner, QObject* parent = nullptr);
    ~ProjectMover() override;

    // The ProjectStore whose record a successful move replaces; none: the live store.
    QPointer<QObject> store;
    HostRegistry& registry;
    ProjectHost& runner;
    Programs programs;

    const MoveProgress& progress() const { return m_progress; }
    // From the moment a move is accepted until it has ended.
    bool isMoving() const { return m_moving; }

    // Walks the whole folder and blocks: run it away from the main thread.
    static MovePlan plan(const QString& localPath);
    // The suggested folder on the server: the projects root (or
    // "<home>/mirovanti/projects", "~/mirovanti/projects" without info),
    // then the local folder's name.
    static QString defaultDestination(const QString& localPath, const std::optional<HostInfo>& info);
    // The typed destination made absolute against the server user's home;
    // none when it is no usable folder path.
    static std::optional<QString> resolve(const QString& typed, const QString& home);

    // Fails with a MoveError, or with the HostError of the host info, the
    // destination check or the parent folder's creation.
    QFuture<MoveResult> move(const Project& project, const QString& hostID, const QString& destination);
    // Asks the running move to stop at its next check; nothing without one.
    void cancel();

    // "--exclude=./<name>" and "--exclude=*/<name>" for each excluded name.
    static QStringList excludeArguments();
    static QStringList tarCreateArguments(const QString& localPath);
    // "set -o pipefail; <tar> … | <ssh> …", every word quoted.
    static QString transferScript(const QString& localPath, const QStringList& sshArguments,
                                  const Programs& programs = {});
    // Removes an empty destination folder, then renames the partial folder to it.
    static QString finishCommand(const QString& partial, const QString& destination);
    // A server command's standard error and output, trimmed, else "exit status <code>".
    static QString outputText(const HostProcessResult& result);

Q_SIGNALS:
    void progressChanged();
    void isMovingChanged();

private:
    struct Run;
    struct Copy;

    void setProgress(const MoveProgress& progress);
    void setPhase(MoveProgress::Phase phase);
    void setMoving(bool moving);
    // Ends the run with the error: the mover is idle again, its progress kept.
    std::function<void(std::exception_ptr)> failing(const std::shared_ptr<Run>& run);
    // The steps after the count, each continuing on this thread.
    void check(const std::shared_ptr<Run>& run);
    void copy(const std::shared_ptr<Run>& run);
    void prune(const std::shared_ptr<Run>& run);
    void registerProject(const std::shared_ptr<Run>& run);
    void complete(const std::shared_ptr<Run>& run, const QUuid& id);

    static QFuture<void> requireEmptyOrMissing(const QString& path, const std::shared_ptr<HostdClient>& client);
    // Copies into the partial folder and puts it in place; fails with MoveError.
    QFuture<void> transfer(const QString& localPath, const QString& destination,
                           const std::shared_ptr<SSHConnection>& ssh);
    void copied(const std::shared_ptr<Copy>& copy, const std::shared_ptr<SSHConnection>& ssh);
    // Never fails; with `settle`, removes once more a second later.
    static QFuture<void> removeRemote(const QString& path, const std::shared_ptr<SSHConnection>& ssh, bool settle);

    MoveProgress m_progress;
    bool m_moving = false;
    bool m_cancelRequested = false;
    std::shared_ptr<HostProcess> m_transferProcess;
};

// Reads the copy pipeline's standard error: tar's listing lines ("a <path>")
// are counted, the other lines kept as the failure's text.
struct TarListing {
    // Entries listed, "a ." (the folder itself) not among them.
    std::int64_t count = 0;
    // Other non-blank lines, trimmed; at most 20.
    QStringList messages;
    // A line whose line feed has not arrived yet.
    QByteArray pending;

    void feed(const QByteArray& chunk);
    // Takes the unfinished last line.
    void finish();

private:
    void take(const QString& line);
};

} // namespace mirovanti
