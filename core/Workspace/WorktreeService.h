#pragma once

// The core library's isolated workspaces: the preparation, changes,
// integration and removal of the app's EngineWorkspace over the same
// "workspace.json" and with the same recovery files,
// run on the shared thread pool so that awaiting them blocks no thread. git is
// found on the command search path. A failure (WorktreeFailure or the file
// error) reaches the future as thrown.

#include "core/Workspace/WorktreeSteps.h"

#include <QFuture>

namespace mirovanti {

class WorktreeService {
public:
    static QFuture<Worktree> prepare(const QString& projectPath, const QString& directory);
    static QFuture<WorktreeChanges> changes(const Worktree& worktree);
    static QFuture<Worktree> integrate(const Worktree& worktree);
    // Removes a workspace folder after keeping its unintegrated work; the
    // location of the unintegrated patch, when one was written. It does not
    // prune git's worktree list: that would also drop worktrees whose folder
    // is only missing for now (an unmounted drive).
    static QFuture<std::optional<QString>> remove(const QString& directory);
    // The same for a record whose `path` is the checkout and whose `record`
    // lies in the workspace folder.
    static QFuture<std::optional<QString>> remove(const Worktree& worktree);
    static QFuture<QStringList> ignoredSecrets(const QString& folder);
    // The worktree paths of `git worktree list --porcelain -z`, in order.
    static QStringList registeredPaths(const QByteArray& listing);
    static QFuture<QByteArray> git(const QStringList& arguments, const QString& folder,
                                   const QMap<QString, QString>& environment = {});

    // How this face runs git; tests change it before they start an operation.
    static WorktreeSteps& steps();
};

} // namespace mirovanti
