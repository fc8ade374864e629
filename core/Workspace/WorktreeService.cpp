/*
 * Puts the blocking worktree steps on a thread pool and hands back futures. Each pooled call
 * copies the shared WorktreeSteps into its task while still on the calling thread, so a task keeps
 * the program and file writer it started with even if steps() is changed before it runs. The
 * listing parser needs no git run, so it answers at once in the caller.
 */
#include "core/Workspace/WorktreeService.h"

#include "core/Host/HostFutures.h"

namespace mirovanti {

WorktreeSteps& WorktreeService::steps()
{
    // Made on the first call and then shared, so a change through the returned reference reaches
    // the operations started after it.
    static WorktreeSteps shared(QStringLiteral("/usr/bin/env"), {QStringLiteral("git")});
    return shared;
}

QFuture<Worktree> WorktreeService::prepare(const QString& projectPath, const QString& directory)
{
    return runOnPool([steps = steps(), projectPath, directory] { return steps.prepare(projectPath, directory); });
}

QFuture<WorktreeChanges> WorktreeService::changes(const Worktree& worktree)
{
    return runOnPool([steps = steps(), worktree] { return steps.changes(worktree); });
}

QFuture<Worktree> WorktreeService::integrate(const Worktree& worktree)
{
    return runOnPool([steps = steps(), worktree] { return steps.integrate(worktree); });
}

QFuture<std::optional<QString>> WorktreeService::remove(const QString& directory)
{
    return runOnPool([steps = steps(), directory] { return steps.remove(directory); });
}

QFuture<std::optional<QString>> WorktreeService::remove(const Worktree& worktree)
{
    return runOnPool([steps = steps(), worktree] { return steps.remove(worktree); });
}

QStringList WorktreeService::registeredPaths(const QByteArray& listing)
{
    return WorktreeSteps::registeredPaths(listing);
}

QFuture<QStringList> WorktreeService::ignoredSecrets(const QString& folder)
{
    return runOnPool([steps = steps(), folder] { return steps.ignoredSecrets(folder); });
}

QFuture<QByteArray> WorktreeService::git(const QStringList& arguments, const QString& folder,
                                         const QMap<QString, QString>& environment)
{
    return runOnPool(
        [steps = steps(), arguments, folder, environment] { return steps.git(arguments, folder, environment); });
}

} // namespace mirovanti
