/*
 * Parses the NUL-separated listing in one pass, with at most one entry open at a time. A "worktree
 * " piece opens an entry, the pieces after it fill it in, and an empty piece or the next opening
 * closes it. Pieces it does not know are skipped.
 */
#include "core/Workspace/WorktreeListing.h"

#include <optional>

namespace mirovanti {

QList<WorktreeFacts> parseWorktreeListing(const QByteArray& listing)
{
    QList<WorktreeFacts> entries;
    std::optional<WorktreeFacts> current;
    // Resetting makes a second call harmless, as when an empty piece is followed by the final
    // call.
    const auto close = [&] {
        if (current)
            entries.append(*current);
        current.reset();
    };
    for (const QString& piece : QString::fromUtf8(listing).split(QChar(u'\0'))) {
        if (piece.startsWith(QLatin1String("worktree "))) {
            close();
            // The numbers passed to `mid` are the prefix lengths, here 9 for "worktree ".
            current = WorktreeFacts {.path = piece.mid(9)};
        } else if (piece.isEmpty()) {
            close();
        } else if (!current) {
            continue;
        } else if (piece.startsWith(QLatin1String("HEAD "))) {
            current->head = piece.mid(5);
        } else if (piece.startsWith(QLatin1String("branch "))) {
            current->branch = piece.mid(7);
        } else if (piece == QLatin1String("bare")) {
            current->bare = true;
        } else if (piece == QLatin1String("locked") || piece.startsWith(QLatin1String("locked "))) {
            // A reason may follow the word; only the flag is kept.
            current->locked = true;
        } else if (piece == QLatin1String("prunable") || piece.startsWith(QLatin1String("prunable "))) {
            current->prunable = true;
        }
    }
    close();
    return entries;
}

} // namespace mirovanti
