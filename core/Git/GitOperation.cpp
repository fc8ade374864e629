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
    }
    return {};
}

QString gitOperationNote(GitOperation operation)
{
    return QStringLiteral("A %1 is in progress in this folder.").arg(gitOperationName(operation));
}

} // namespace mirovanti
