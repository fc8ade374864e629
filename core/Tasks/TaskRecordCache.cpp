/*
 * Remembers decoded task records for the whole process and answers them again while a file's
 * listed size and time stay the same. Lookups and stores share one hash under one lock.
 */
#include "core/Tasks/TaskRecordCache.h"

namespace mirovanti {

namespace {

// Enough for several large boards; past it the cache starts over.
constexpr qsizetype taskRecordCacheLimit = 50000;

} // namespace

TaskRecordCache& TaskRecordCache::shared()
{
    static TaskRecordCache cache;
    return cache;
}

std::optional<TaskRecordCache::Entry> TaskRecordCache::find(const QString& path, const HostFileAttributes& listed)
{
    if (!listed.modified)
        return std::nullopt;
    const std::lock_guard guard(m_lock);
    const auto slot = m_slots.constFind(path);
    if (slot == m_slots.cend() || slot->size != listed.size || slot->modified != *listed.modified)
        return std::nullopt;
    return slot->entry;
}

void TaskRecordCache::keep(
    const QString& path, const HostFileAttributes& listed, const TaskRecord& record, const QDateTime& readAt)
{
    // With a read at 12:00:01.200 the limit is 12:00:00.200, so a file stamped 12:00:00.500 is
    // left out.
    if (!listed.modified || *listed.modified > readAt.addSecs(-1) || record.gaveStepIDs || !record.data)
        return;
    // Encoding happens before the lock is taken, so other threads don't wait for it.
    Slot slot {listed.size, *listed.modified, {record, record.encoded() == *record.data}};
    const std::lock_guard guard(m_lock);
    if (m_slots.size() >= taskRecordCacheLimit)
        m_slots.clear();
    m_slots.insert(path, std::move(slot));
}

} // namespace mirovanti
