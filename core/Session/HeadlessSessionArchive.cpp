#include "core/Session/HeadlessSession.h"

#include "core/Harness/CompactionPolicy.h"

#include <limits>

namespace mirovanti {

namespace {

QString headlessArchivedID(const TranscriptArchiveRow& row)
{
    return row.id;
}

// What the rows held, as a compaction record counts it.
struct HeadlessArchiveTotals {
    qint64 userTurns = 0;
    qint64 toolCalls = 0;
    qint64 bytes = 0;

    static HeadlessArchiveTotals of(std::span<const HarnessItem> rows)
    {
        HeadlessArchiveTotals totals {.bytes = CompactionPolicy::estimatedBytes(rows)};
        for (const HarnessItem& row : rows) {
            totals.userTurns += row.kind() == HarnessItem::Kind::user;
            totals.toolCalls += row.kind() == HarnessItem::Kind::tool;
        }
        return totals;
    }
};

} // namespace

std::vector<HarnessItem> HeadlessSession::fullTranscript() const
{
    if (m_archivedRows < 1)
        return m_items;
    QSet<QString> live;
    for (const HarnessItem& item : m_items)
        live.insert(item.id());
    std::vector<HarnessItem> archived;
    try {
        TranscriptArchiveFile::reverse<TranscriptArchiveRow>(archivePath(), [&](const TranscriptArchiveRow& row) {
            if (!live.contains(row.id))
                archived.push_back(row.item());
            return true;
        });
    } catch (const std::exception&) {
        // The newest rows read so far are what can be had.
    }
    std::reverse(archived.begin(), archived.end());
    archived.insert(archived.end(), m_items.begin(), m_items.end());
    return archived;
}

HeadlessSession::ArchivedPage HeadlessSession::readArchived(const std::optional<QString>& before, int limit) const
{
    ArchivedPage page;
    if (m_archivedRows < 1 || limit < 1)
        return page;
    const auto rows = TranscriptArchiveFile::page<TranscriptArchiveRow>(archivePath(), {}, headlessArchivedID, before, limit);
    page.rows.reserve(rows.rows.size());
    for (const TranscriptArchiveRow& row : rows.rows)
        page.rows.push_back(row.item());
    page.hasMore = rows.hasMore;
    return page;
}

HeadlessSession::ArchivedPage HeadlessSession::archivedPage(const std::optional<QString>& before, int limit) const
{
    try {
        return readArchived(before, limit);
    } catch (const std::exception&) {
        return {};
    }
}

bool HeadlessSession::compactTranscript(int keepRootRows)
{
    if (m_isClosed || m_isBusy || (m_journal && m_journal->active()))
        return false;
    const std::optional<std::size_t> boundary = CompactionPolicy::boundary(m_items, keepRootRows);
    if (!boundary)
        return false;
    const std::span<const HarnessItem> moving(m_items.data(), *boundary);

    // The record's totals describe the archive only while its count matches.
    HeadlessArchiveTotals earlier;
    if (m_archivedRows >= 1 && (!m_compaction || m_compaction->archivedCount != m_archivedRows)) {
        const int whole = int(std::min<qint64>(m_archivedRows, std::numeric_limits<int>::max()));
        earlier = HeadlessArchiveTotals::of(readArchived(std::nullopt, whole).rows);
    } else if (m_compaction) {
        earlier = {m_compaction->archivedUserTurns, m_compaction->archivedToolCalls, m_compaction->archivedBytes};
    }
    const QString currentTitle = title();

    std::vector<TranscriptArchiveRow> rows;
    rows.reserve(moving.size());
    for (const HarnessItem& item : moving)
        rows.emplace_back(item);
    const int written = TranscriptArchiveFile::append(rows, archivePath(), headlessArchivedID);

    const HeadlessArchiveTotals added = HeadlessArchiveTotals::of(moving);
    TranscriptCompaction record {
        .archivedCount = m_archivedRows + written,
        .archivedUserTurns = earlier.userTurns + added.userTurns,
        .archivedToolCalls = earlier.toolCalls + added.toolCalls,
        .archivedBytes = earlier.bytes + added.bytes,
        .summary = CompactionPolicy::summary(moving, currentTitle),
        .compactedAt = QDateTime::currentDateTimeUtc(),
        .generation = m_compaction ? m_compaction->generation + 1 : 1,
    };

    m_storedTitle = currentTitle;
    m_archivedRows += written;
    m_archivedLastID = moving.back().id();
    m_compaction = std::move(record);
    setItems(std::vector<HarnessItem>(m_items.begin() + qsizetype(*boundary), m_items.end()));
    saveSnapshot();
    notify(Change::state);
    return true;
}

} // namespace mirovanti
