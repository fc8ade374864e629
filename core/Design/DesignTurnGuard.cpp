#include "core/Design/DesignTurnGuard.h"

#include "core/Harness/EngineTurnRecord.h"
#include "core/Harness/HarnessItem.h"
#include "core/Session/TurnEndSteps.h"

#include <QDir>

namespace mirovanti {

namespace {

// The state a path's git status code stands for; a path git does not list is clean.
DesignTurnDiff::Status designStatus(const std::optional<DesignTurnGuard::FileState>& state)
{
    if (!state)
        return DesignTurnDiff::Status::clean;
    const QString& code = state->code;
    if (code.startsWith(QLatin1String("??")))
        return DesignTurnDiff::Status::untracked;
    if (code.contains(QLatin1Char('D')))
        return DesignTurnDiff::Status::deleted;
    if (code.contains(QLatin1Char('A')))
        return DesignTurnDiff::Status::added;
    return DesignTurnDiff::Status::modified;
}

std::optional<DesignTurnGuard::FileState> designState(const DesignTurnGuard::Snapshot& snapshot, const QString& path)
{
    const auto found = snapshot.files.constFind(path);
    return found == snapshot.files.cend() ? std::nullopt : std::optional(*found);
}

} // namespace

DesignTurnWrites::DesignTurnWrites(const EngineTurnRecord& record, const std::vector<HarnessItem>& rows)
{
    for (const QString& path : TurnEndSteps::changedFiles(record, rows))
        paths.insert(path);
    usedShell = std::any_of(rows.begin(), rows.end(), [](const HarnessItem& row) {
        return row.kind() == HarnessItem::Kind::tool && row.name() == QLatin1String("Bash");
    });
}

DesignTurnDiff DesignTurnDiff::of(std::vector<Entry> outside)
{
    DesignTurnDiff diff;
    for (const Entry& entry : outside) {
        if (entry.before != Status::clean)
            continue;
        (entry.attribution == Attribution::agent ? diff.revertable : diff.uncertain).push_back(entry);
    }
    diff.outside = std::move(outside);
    return diff;
}

DesignTurnDiff DesignTurnDiff::merged(const DesignTurnDiff& newer) const
{
    std::vector<Entry> entries = outside;
    for (const Entry& later : newer.outside) {
        const auto earlier =
            std::find_if(entries.begin(), entries.end(), [&](const Entry& entry) { return entry.path == later.path; });
        if (earlier == entries.end()) {
            entries.push_back(later);
            continue;
        }
        earlier->after = later.after;
        if (later.attribution == Attribution::agent)
            earlier->attribution = Attribution::agent;
    }
    std::erase_if(entries, [](const Entry& entry) { return entry.before == entry.after && entry.before == Status::clean; });
    return of(std::move(entries));
}

DesignTurnDiff DesignTurnGuard::compare(const Snapshot& before, const Snapshot& after)
{
    QStringList paths = before.files.keys();
    for (const QString& path : after.files.keys())
        if (!before.files.contains(path))
            paths << path;
    paths.sort();
    std::vector<DesignTurnDiff::Entry> entries;
    for (const QString& path : paths) {
        const auto was = designState(before, path);
        const auto now = designState(after, path);
        if (was != now)
            entries.push_back({path, designStatus(was), designStatus(now), DesignTurnDiff::Attribution::agent});
    }
    return DesignTurnDiff::of(std::move(entries));
}

DesignTurnDiff DesignTurnGuard::attributed(const DesignTurnDiff& diff, const DesignTurnWrites& writes) const
{
    QSet<QString> written;
    const QDir root(workRoot);
    for (const QString& path : writes.paths)
        written.insert(QDir::isAbsolutePath(path) && !workRoot.isEmpty() ? QDir::cleanPath(root.relativeFilePath(path))
                                                                          : QDir::cleanPath(path));
    std::vector<DesignTurnDiff::Entry> entries;
    for (DesignTurnDiff::Entry entry : diff.outside) {
        if (written.contains(entry.path))
            entry.attribution = DesignTurnDiff::Attribution::agent;
        else if (writes.usedShell)
            entry.attribution = DesignTurnDiff::Attribution::unverified;
        else
            continue;
        entries.push_back(std::move(entry));
    }
    return DesignTurnDiff::of(std::move(entries));
}

} // namespace mirovanti
