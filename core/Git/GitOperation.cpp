/*
 * Tells from the names in a git folder which operation is under way, and words that operation for
 * the person and for an agent. The note, the refusal and the next step are built from
 * gitOperationName, with separate texts for conflicts, which are no command that could be finished
 * or aborted.
 */
#include "core/Git/GitOperation.h"

namespace mirovanti {

std::optional<GitOperation> gitOperationInProgress(const QStringList& gitFolderNames)
{
    // A rebase first: the picks it replays must not read as a cherry-pick of their own.
    const std::pair<const char*, GitOperation> markers[] = {
        {"rebase-merge", GitOperation::rebase},
        {"rebase-apply", GitOperation::rebase},
        {"MERGE_HEAD", GitOperation::merge},
        {"CHERRY_PICK_HEAD", GitOperation::cherryPick},
        {"REVERT_HEAD", GitOperation::revert},
    };
    // The order of the table decides, not that of the names: with both "CHERRY_PICK_HEAD" and
    // "rebase-merge" present the answer is rebase. GitOperation::conflicts is never returned here,
    // as no marker stands for it.
    for (const auto& [name, operation] : markers)
        if (gitFolderNames.contains(QLatin1String(name)))
            return operation;
    return std::nullopt;
}

QString gitOperationName(GitOperation operation)
{
    switch (operation) {
    case GitOperation::merge: return QStringLiteral("merge");
    case GitOperation::rebase: return QStringLiteral("rebase");
    case GitOperation::cherryPick: return QStringLiteral("cherry-pick");
    case GitOperation::revert: return QStringLiteral("revert");
    case GitOperation::conflicts: return QStringLiteral("conflict resolution");
    }
    // Reached only by a value outside the enumeration; a new enumerator needs its own case above.
    return {};
}

QString gitOperationNote(GitOperation operation)
{
    if (operation == GitOperation::conflicts)
        return QStringLiteral("This folder has unresolved conflicts.");
    return QStringLiteral("A %1 is in progress in this folder.").arg(gitOperationName(operation));
}

QString gitOperationRefusal(GitOperation operation)
{
    if (operation == GitOperation::conflicts)
        return QStringLiteral("The project checkout has unresolved conflicts, which are the person's to resolve. "
                              "Report it to them and wait; do not resolve or discard them.");
    return QStringLiteral("The project checkout is in the middle of a %1, which is the person's to finish. Report it "
                          "to them and wait; do not finish or abort it.")
        .arg(gitOperationName(operation));
}

QString gitOperationNext(GitOperation operation)
{
    if (operation == GitOperation::conflicts)
        return QStringLiteral("Tell the person that their checkout has unresolved conflicts and wait for them to "
                              "resolve them. Never resolve or discard them yourself (no `git checkout`, `git restore`, "
                              "`git reset` or `git add` of a conflicted file) and edit no conflicted file there; try "
                              "again once they say the conflicts are resolved.");
    // Aborting throws away a resolution the person may have made already.
    return QStringLiteral("Tell the person that their checkout is in the middle of a %1 and wait for them to finish "
                          "it. Never finish or abort it yourself (no `git %1 --continue` or `git %1 --abort`) and edit "
                          "no conflicted file there; try again once they say the %1 is done.")
        .arg(gitOperationName(operation));
}

} // namespace mirovanti
