/*
 * Holds one slot per folder with a watch, the last read and the names changed since, all behind
 * one mutex. A reader asks find(); when that gives nothing it calls begin(), reads the folder and
 * hands the result to keep(), while a writer that started from an unchanged read ends with
 * wrote(). Taking changes from the watch uses them up, so outside begin() they must go into the
 * slot or end in forget(). Marks come from one counter shared by the slots and only growing, which
 * is how a result based on an outdated state is recognized and refused.
 */
#include "core/Tasks/TaskFolderCache.h"

#include "core/System/FolderChanges.h"
#include "core/System/SystemError.h"

namespace mirovanti {

namespace {

bool isBoardEntryName(const QString& name)
{
    return !name.startsWith(QLatin1Char('.')) && name.endsWith(QLatin1String(".json"));
}

// The watch's changes that concern the board; none when they are unknown.
std::optional<std::vector<FolderChanges::Change>> boardChanges(FolderChanges& watch)
{
    // No value means the watch lost track, an empty list that nothing on the board changed;
    // callers must keep the two apart.
    auto changes = watch.take();
    if (changes)
        std::erase_if(*changes, [](const FolderChanges::Change& change) { return !isBoardEntryName(change.name); });
    return changes;
}

// Whether the changes are exactly one atomic replacement of each written
// file and one removal of each removed one.
bool areExactly(const std::vector<FolderChanges::Change>& changes, QStringList written, QStringList removed)
{
    // Each change strikes its name off the copied lists, so a second change of the same file finds
    // no name left and fails. With "plan.json" written once, two movedIn events for it give false.
    // Names left over at the end are writes the watch did not report.
    for (const FolderChanges::Change& change : changes) {
        QStringList* expected = change.kind == FolderChanges::Kind::movedIn ? &written
            : change.kind == FolderChanges::Kind::deleted                   ? &removed
                                                                            : nullptr;
        if (!expected || !expected->removeOne(change.name))
            return false;
    }
    return written.isEmpty() && removed.isEmpty();
}

} // namespace

TaskFolderCache& TaskFolderCache::shared()
{
    static TaskFolderCache cache;
    return cache;
}

std::optional<TaskFolderCache::Kept> TaskFolderCache::find(const QString& folder)
{
    const std::lock_guard guard(m_lock);
    const auto found = m_slots.find(folder);
    if (found == m_slots.end() || !found->second.read)
        return std::nullopt;
    Slot& slot = found->second;
    // Must run before Kept is built, since it can add names and renew the mark.
    if (!noteChanges(slot))
        return std::nullopt;
    return Kept {slot.read, slot.changed, slot.mark};
}

std::optional<quint64> TaskFolderCache::begin(const QString& folder)
{
    const std::lock_guard guard(m_lock);
    Slot& slot = m_slots[folder];
    slot.read.reset();
    slot.changed.clear();
    // Changes up to now are thrown away because the full read that follows will see them. The
    // watch has to stand before that read starts, or a change during it would go unnoticed.
    if (slot.watch && !slot.watch->take())
        slot.watch.reset();
    if (!slot.watch) {
        try {
            slot.watch = std::make_unique<FolderChanges>(folder);
        } catch (const SystemError&) {
            // Not watchable (gone, not local, out of watches): read afresh each time.
            m_slots.erase(folder);
            // The erase destroyed what `slot` refers to, so nothing may use it after this point.
            return std::nullopt;
        }
    }
    slot.mark = ++m_lastMark;
    return slot.mark;
}

void TaskFolderCache::keep(const QString& folder, quint64 mark, TaskFolderRead read)
{
    const std::lock_guard guard(m_lock);
    const auto found = m_slots.find(folder);
    if (found == m_slots.end() || !found->second.watch || found->second.mark != mark)
        return;
    Slot& slot = found->second;
    if (!noteChanges(slot))
        return;
    // Compared again because noteChanges() renews the mark on a change: a read begun under 7 meets
    // 8 here and is refused.
    if (slot.mark != mark) {
        // Changed meanwhile: a read kept before stays, with every change since.
        if (!slot.read)
            slot.changed.clear();
        return;
    }
    slot.read = std::make_shared<const TaskFolderRead>(std::move(read));
    slot.changed.clear();
}

void TaskFolderCache::wrote(const QString& folder, quint64 mark, const QStringList& written, const QStringList& removed,
                            TaskFolderRead read)
{
    const std::lock_guard guard(m_lock);
    const auto found = m_slots.find(folder);
    if (found == m_slots.end() || !found->second.read || found->second.mark != mark || !found->second.changed.isEmpty())
        return;
    Slot& slot = found->second;
    const auto changes = boardChanges(*slot.watch);
    if (!changes) {
        forget(slot);
        return;
    }
    // Renewed in both outcomes, so a keep() still holding the old mark is turned away.
    slot.mark = ++m_lastMark;
    if (areExactly(*changes, written, removed)) {
        slot.read = std::make_shared<const TaskFolderRead>(std::move(read));
        return;
    }
    // The read before the writes, with everything changed since.
    for (const FolderChanges::Change& change : *changes)
        slot.changed.append(change.name);
    for (const QString& name : written + removed)
        slot.changed.append(name);
    slot.changed.removeDuplicates();
}

bool TaskFolderCache::noteChanges(Slot& slot)
{
    // Needs a slot with a watch. A kept read implies one, since forget() drops both together.
    const auto changes = boardChanges(*slot.watch);
    if (!changes) {
        forget(slot);
        return false;
    }
    if (changes->empty())
        return true;
    for (const FolderChanges::Change& change : *changes)
        slot.changed.append(change.name);
    slot.changed.removeDuplicates();
    slot.mark = ++m_lastMark;
    return true;
}

void TaskFolderCache::forget(Slot& slot)
{
    slot.watch.reset();
    slot.read.reset();
    slot.changed.clear();
    slot.mark = ++m_lastMark;
}

} // namespace mirovanti
