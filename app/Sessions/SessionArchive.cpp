/*
 * Keeps session records and transcript copies in memory, one archive per project. Records are
 * re-sorted at each upsert, while copies live in a separate table under the same session id.
 */
#include "Sessions/SessionArchive.h"

#include <map>
#include <memory>

namespace mirovanti {

SessionArchive& SessionArchive::store(const QUuid& projectID, const QString&)
{
    // Archives are held by pointer and none is removed here, so a returned reference stays valid
    // until the program ends.
    static std::map<QUuid, std::unique_ptr<SessionArchive>> archives;
    auto& archive = archives[projectID];
    if (!archive)
        archive.reset(new SessionArchive);
    return *archive;
}

void SessionArchive::upsert(SessionRecord record)
{
    const auto existing = std::find_if(m_records.begin(), m_records.end(),
                                       [&](const SessionRecord& kept) { return kept.id == record.id; });
    if (existing != m_records.end()) {
        record.created = existing->created;
        record.hasCopy = record.hasCopy || existing->hasCopy;
        m_records.erase(existing);
    }
    // The record joins at the end and the sort is stable, so it lands behind others with the same
    // last activity.
    m_records.push_back(std::move(record));
    std::stable_sort(m_records.begin(), m_records.end(), [](const SessionRecord& a, const SessionRecord& b) {
        return a.lastActivity > b.lastActivity;
    });
}

void SessionArchive::saveCopy(const QString& id, const std::vector<HarnessItem>& items)
{
    auto& copy = m_copies[id];
    if (copy != items)
        copy = items;
    for (SessionRecord& record : m_records)
        if (record.id == id)
            record.hasCopy = true;
}

std::optional<SessionRecord> SessionArchive::record(const QString& id) const
{
    for (const SessionRecord& record : m_records)
        if (record.id == id)
            return record;
    return std::nullopt;
}

std::optional<std::vector<HarnessItem>> SessionArchive::copy(const QString& id) const
{
    const auto found = m_copies.constFind(id);
    // A transcript saved with no rows comes back as an empty list, not as none.
    return found == m_copies.cend() ? std::nullopt : std::optional(*found);
}

} // namespace mirovanti
