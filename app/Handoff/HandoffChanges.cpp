/*
 * Runs git status in a checkout and turns its NUL-separated output into paths, each marked as new
 * or not. The parsing needs no git, so it also works on output from elsewhere.
 */
#include "app/Handoff/HandoffChanges.h"

#include "app/Harness/Parts/EngineWorkspace.h"

namespace mirovanti::HandoffChanges {

QList<Change> list(const QString& checkout)
{
    return parse(EngineWorkspace::git({QStringLiteral("status"), QStringLiteral("--porcelain"), QStringLiteral("-z"),
                                       QStringLiteral("--untracked-files=all")},
                                      checkout));
}

QList<Change> parse(const QByteArray& status)
{
    QList<Change> changes;
    const QList<QByteArray> entries = status.split('\0');
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QByteArray& entry = entries[i];
        if (entry.size() < 4)
            continue;
        const QByteArray code = entry.left(2);
        changes.append({QString::fromUtf8(entry.mid(3)), code == "??"});
        // A rename or copy names its source in the next entry.
        if (code.contains('R') || code.contains('C'))
            ++i;
    }
    return changes;
}

bool anyNew(const QList<Change>& changes)
{
    return std::any_of(changes.begin(), changes.end(), [](const Change& change) { return change.isNew; });
}

} // namespace mirovanti::HandoffChanges
