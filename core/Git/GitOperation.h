#pragma once

// The operation a checkout is in the middle of. A merge, rebase, cherry-pick
// or revert that stopped (on a conflict, or to let the person edit) leaves its
// marker in the checkout's own git folder until it is finished or aborted.
// Conflicts left by what records no operation (a stash pop, a squash merge,
// a checkout with -m) show only as unmerged index entries.

#include <QString>
#include <QStringList>
#include <optional>

namespace mirovanti {

enum class GitOperation { merge, rebase, cherryPick, revert, conflicts };

// The operation the names in a git folder (`git rev-parse --absolute-git-dir`)
// say is in progress; none for a checkout at rest.
std::optional<GitOperation> gitOperationInProgress(const QStringList& gitFolderNames);
// "merge", "rebase", "cherry-pick", "revert"; "conflict resolution" for conflicts.
QString gitOperationName(GitOperation operation);
// The Changes panel's note: "A merge is in progress in this folder."
QString gitOperationNote(GitOperation operation);
// Why an isolated agent neither starts nor brings its changes into a checkout
// with the operation in progress: it is the person's work to finish.
QString gitOperationRefusal(GitOperation operation);
// What the agent that asked is told to do instead.
QString gitOperationNext(GitOperation operation);

} // namespace mirovanti
