#pragma once

// The core library's isolated workspaces: the preparation, changes and
// integration of the app's EngineWorkspace over the same "workspace.json",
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
    static QFuture<QStringList> ignoredSecrets(const QString& folder);
    static QFuture<QByteArray> git(const QStringList& arguments, const QString& folder,
                                   const QMap<QString, QString>& environment = {});

    // How this face runs git; tests change it before they start an operation.
    static WorktreeSteps& steps();
};

} // namespace mirovanti
