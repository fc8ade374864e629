#pragma once

// The steps of an isolated workspace that the app's EngineWorkspace and the
// core's WorktreeService share: the git runner, the snapshot through a private
// index, preparation, changes, integration and removal. Each face keeps one
// instance that says how it starts git. Every step blocks while git runs.

#include "core/Git/GitOperation.h"
#include "core/Host/HostValues.h"
#include "core/Workspace/Worktree.h"
#include "core/Workspace/WorktreeListing.h"

#include <QMap>
#include <functional>
#include <optional>

namespace mirovanti {

// What one git run of the worktree steps may take and print.
struct WorktreeGitLimits {
    HostTimeLimit time = defaultRunTimeLimit;
    qint64 output = defaultRunOutputLimit;
};

class WorktreeSteps {
public:
    using FileWriter = std::function<void(const QString& path, const QByteArray& bytes)>;

    // git is started as `program` with `leading` before its own arguments
    // ("/usr/bin/git"; or "/usr/bin/env" and "git"). Tests put another here.
    QString program;
    QStringList leading;
    // Writes the record and the patch atomically; tests make it fail.
    FileWriter writeFile;

    WorktreeSteps(QString program, QStringList leading);

    using Limits = WorktreeGitLimits;
    // The steps' own: in a large repository a snapshot, a checkout or a
    // recovery patch takes long, and the patch is the output itself, which
    // must never be cut (past the cap the step fails and keeps everything).
    static constexpr Limits stepLimits {std::chrono::minutes(15), qint64(1) << 30};

    // git with hooks and the file-system monitor off, in `folder`, without
    // the program's own GIT_ variables; its standard output alone. Throws
    // WorktreeFailure with standard error then standard output, or
    // "git <first argument> failed (<code>).", or the host's sentence when
    // it ran past its time limit or printed past its cap.
    QByteArray git(const QStringList& arguments, const QString& folder,
                   const QMap<QString, QString>& environment = {}, Limits limits = {}) const;
    // The ignored files under `folder` that look like secrets (.env*, *.pem,
    // *.key), relative, in git's order.
    QStringList ignoredSecrets(const QString& folder, Limits limits = {}) const;
    // The arguments of that listing, for a removal that runs it in its own context.
    static QStringList secretListing();

    // The workspace recorded in `directory`; none without a record. Throws
    // the missing-workspace failure when the record names another project
    // or its checkout is gone. A record that cannot be decoded, names
    // another repository or a checkout that is neither the worker's own nor
    // a worktree git lists for the project is set aside, and the failure
    // says so.
    std::optional<Worktree> recorded(const QString& projectPath, const QString& directory) const;
    // The workspace of `directory`: the recorded one, or a new one from a
    // snapshot of the project's current state. When the record cannot be
    // written the new worktree goes again. A worktree git still lists at the
    // worker's checkout without a record (a start killed half-way) goes
    // first, its changes kept as a removal keeps them. A new one is refused (nothing
    // made) while the checkout is in the middle of an operation.
    Worktree prepare(const QString& projectPath, const QString& directory) const;
    // A new workspace checked out at `commit` (40 lower-case hex digits),
    // refused as the other while an operation is in progress.
    Worktree prepare(const QString& projectPath, const QString& directory, const QString& commit) const;
    // The merge, rebase, cherry-pick or revert the checkout of `folder` is in
    // the middle of, or its unresolved conflicts when no such operation is.
    std::optional<GitOperation> operationInProgress(const QString& folder) const;
    WorktreeChanges changes(const Worktree& worktree) const;
    // Applies the changes to the parent checkout and records the new baseline;
    // refuses a checkout in the middle of a merge, rebase, cherry-pick or revert.
    Worktree integrate(const Worktree& worktree) const;

    // Removes the workspace folder `directory` ("checkout" and
    // "workspace.json" inside): a leftover "changes.patch", the unintegrated
    // changes and the ignored secrets are kept first in "artifacts" beside it,
    // and nothing is deleted when keeping them fails. Without a readable
    // record the changes are those since the checkout's own HEAD. The
    // location of the unintegrated patch, when one was written.
    std::optional<QString> remove(const QString& directory) const;
    // The same for a record whose `path` is the checkout to remove.
    std::optional<QString> remove(const Worktree& worktree) const;
    // Throws when the workspace folder, its checkout or a folder between it
    // and the support folder is a symbolic link; the support folder itself
    // may be reached through one.
    static void refuseLinks(const QString& directory);
    // The worktree paths of `git worktree list --porcelain -z`, in order.
    static QStringList registeredPaths(const QByteArray& listing);

    // "The isolated workspace is missing. Recover its changes before starting this agent again."
    static QString missingWorkspaceText();
    static QString text(const QByteArray& output);
    static QStringList nulSeparated(const QByteArray& output);
    static QString resolvedPath(const QString& path);

private:
    // git with the steps' limits.
    QByteArray step(const QStringList& arguments, const QString& folder,
                    const QMap<QString, QString>& environment = {}) const;
    QList<WorktreeFacts> listing(const QString& repository) const;
    void clearStranded(const QString& repository, const QString& directory) const;
    QString snapshot(const QString& folder, const QString& indexFolder) const;
    // Throws WorktreeFailure naming the operation in progress.
    void refuseOperationInProgress(const QString& folder) const;
    QStringList backupGitContext(const Worktree& worktree) const;
    void writeRecord(const Worktree& worktree) const;
};

} // namespace mirovanti
