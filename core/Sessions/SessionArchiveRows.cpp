// Rows that compaction moved out of live transcripts: queued, appended to
// each session's archive file in the archive's batches, counted on the
// record and read back a page at a time.

#include "core/Sessions/SessionArchive.h"

#include "core/Foundation/SerialQueue.h"
#include "core/Harness/CompactionPolicy.h"
#include "core/Harness/TranscriptArchiveFile.h"
#include "core/Phone/PhoneTranscriptTail.h"

#include <QCoreApplication>
#include <QPointer>

namespace mirovanti {

namespace {

// With restoreBytes (0x80000, or 524288) this goes to CompactionPolicy::restoreBoundary, whose
// answer decides where lazyArchive splits a transcript.
constexpr qint64 restoreRootRows = 100;
constexpr qint64 restoreBytes = 0x80000;

QString archivedRowID(const BrowserTranscriptRow& row) { return row.id; }

// One page through the archive file, as items; throws what the read throws.
SessionArchive::Page readArchivedPage(const QString& path, const std::vector<BrowserTranscriptRow>& pending,
                                      const std::optional<QString>& before, int limit)
{
    const auto page = TranscriptArchiveFile::page(path, pending, archivedRowID, before, limit);
    SessionArchive::Page result {.hasMore = page.hasMore};
    result.rows.reserve(page.rows.size());
    for (const BrowserTranscriptRow& row : page.rows)
        result.rows.push_back(row.item());
    return result;
}

} // namespace

// Queues the rows in m_pendingArchived and updates the record at once, so counts already include
// rows that are still waiting. An empty list or an unknown session changes nothing.
void SessionArchive::archiveCompacted(const QString& id, const std::vector<HarnessItem>& rows,
                                      const std::optional<TranscriptCompaction>& compaction)
{
    if (rows.empty() || !record(id))
        return;
    forgetSearchText(id);
    // The floor and the count are both taken before this call queues anything, so they describe
    // the archive as it stood and the new rows are added on top exactly once.
    RowIDFloor ids = archivedIDFloor(id);
    const qint64 existing = archivedRowCount(id);
    auto entry = m_pendingArchived.find(id);
    // An entry that is already waiting keeps the count it was opened with; only a new entry
    // records the present one.
    if (entry == m_pendingArchived.end())
        entry = m_pendingArchived.insert(id, ArchivedAppend {existing, {}});
    // Rows waiting from an earlier call are not queued again. With 40 rows counted, 5 handed in
    // and 2 of those already waiting, 3 are appended and the record says 43.
    QSet<QString> queued;
    for (const BrowserTranscriptRow& row : entry->rows)
        queued.insert(row.id);
    qint64 appended = 0;
    for (const HarnessItem& item : rows)
        if (!queued.contains(item.id())) {
            entry->rows.push_back(TranscriptArchiveRow(item));
            ids.raise(item.id());
            ++appended;
        }
    SessionRecord* r = record(id);
    r->archivedRows = existing + appended;
    r->archivedIDs = ids;
    // lazyArchive passes no compaction, and then the one already on the record stays.
    if (compaction)
        r->compaction = compaction;
    r->hasCopy = true;
    publish();
    m_copyFingerprints.remove(id);
    scheduleWrite();
}

qint64 SessionArchive::archivedRowCount(const QString& id) const
{
    const SessionRecord* r = record(id);
    if (!r)
        return 0;
    // The record's own count wins. Without it the count noted by the last compaction stands in,
    // and without either the answer is 0.
    return r->archivedRows.value_or(r->compaction ? r->compaction->archivedCount : 0);
}

RowIDFloor SessionArchive::archivedIDFloor(const QString& id)
{
    SessionRecord* r = record(id);
    if (!r || archivedRowCount(id) < 1)
        return {};
    // An archive kept before its ids were noted is read once for them.
    if (!r->archivedIDs) {
        RowIDFloor ids;
        for (const BrowserTranscriptRow& row : archivedRows(id))
            ids.raise(row.id);
        // Looked up again rather than reusing the pointer from before archivedRows, which may have
        // reported a storage error in between.
        r = record(id);
        r->archivedIDs = ids;
        scheduleWrite();
    }
    return *r->archivedIDs;
}

std::optional<TranscriptCompaction> SessionArchive::compaction(const QString& id) const
{
    const SessionRecord* r = record(id);
    return r ? r->compaction : std::nullopt;
}

// Gives the whole archive, oldest row first: the file's rows, then the queued ones the file does
// not hold yet.
std::vector<BrowserTranscriptRow> SessionArchive::archivedRows(const QString& id)
{
    std::vector<BrowserTranscriptRow> rows;
    try {
        TranscriptArchiveFile::reverse<BrowserTranscriptRow>(archiveURL(id, m_directory),
                                                             [&](const BrowserTranscriptRow& row) {
                                                                 rows.push_back(row);
                                                                 return true;
                                                             });
    } catch (const std::exception& error) {
        // A failed read is reported but not passed on; the rows gathered before it are kept and
        // the queued ones still follow.
        setStorageError(QString::fromUtf8(error.what()));
    }
    std::reverse(rows.begin(), rows.end());
    if (const auto pending = m_pendingArchived.constFind(id); pending != m_pendingArchived.constEnd()) {
        // A row can be in the file and in the queue at once, so ids decide. A file with a, b, c
        // and a queue with c, d give a, b, c, d.
        QSet<QString> written;
        for (const BrowserTranscriptRow& row : rows)
            written.insert(row.id);
        for (const BrowserTranscriptRow& row : pending->rows)
            if (!written.contains(row.id))
                rows.push_back(row);
    }
    return rows;
}

SessionArchive::Page SessionArchive::archivedPage(const QString& id, const std::optional<QString>& before, int limit)
{
    // No rows are asked for, so the file is left alone and only the count answers whether there
    // are any.
    if (limit < 1)
        return {.hasMore = archivedRowCount(id) > 0};
    const auto pending = m_pendingArchived.value(id).rows;
    try {
        return readArchivedPage(archiveURL(id, m_directory), pending, before, limit);
    } catch (const std::exception& error) {
        setStorageError(QString::fromUtf8(error.what()));
        return {};
    }
}

QFuture<SessionArchive::Page> SessionArchive::archivedPageAsync(const QString& id, const std::optional<QString>& before,
                                                               int limit)
{
    if (limit < 1)
        return QtFuture::makeReadyFuture(Page {.hasMore = archivedRowCount(id) > 0});
    auto promise = std::make_shared<QPromise<Page>>();
    promise->start();
    // The archive may be gone by the time the result comes back, so the callback tests this
    // pointer before it reports an error.
    QPointer<SessionArchive> self(this);
    // On the archive's queue, so the page never meets a batch's append.
    m_writer.post([promise, self, path = archiveURL(id, m_directory), pending = m_pendingArchived.value(id).rows,
                   before, limit] {
        Page page;
        std::optional<QString> error;
        try {
            page = readArchivedPage(path, pending, before, limit);
        } catch (const std::exception& failure) {
            error = QString::fromUtf8(failure.what());
        }
        // The error and the result are handed over on the application object's thread, not on the
        // writer's queue.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [promise, self, page = std::move(page), error] {
                if (self && error)
                    self->setStorageError(error);
                // Reached after a failure too, with an empty page, so a waiting future is
                // completed either way.
                promise->addResult(page);
                promise->finish();
            },
            Qt::QueuedConnection);
    });
    return promise->future();
}

std::vector<HarnessItem> SessionArchive::lazyArchive(const QString& id, std::vector<HarnessItem> items)
{
    if (!record(id))
        return items;
    // Rows up to and including the newest archived one are dropped from the front, or they would
    // be archived twice. If c is the newest archived row, a, b, c, d, e becomes d, e. If it is not
    // among the items, nothing is dropped.
    if (archivedRowCount(id) >= 1) {
        const Page newest = archivedPage(id, std::nullopt, 1);
        if (!newest.rows.empty()) {
            const QString& last = newest.rows.front().id();
            const auto it = std::find_if(items.begin(), items.end(), [&](const HarnessItem& item) { return item.id() == last; });
            if (it != items.end())
                items.erase(items.begin(), it + 1);
        }
    }
    const auto boundary = CompactionPolicy::restoreBoundary(items, restoreRootRows, restoreBytes);
    if (!boundary)
        return items;
    // The rows before the boundary are queued for the archive before the shorter live copy is
    // saved, so they have a place to be read from once the copy no longer holds them.
    archiveCompacted(id, std::vector<HarnessItem>(items.begin(), items.begin() + qsizetype(*boundary)), std::nullopt);
    std::vector<HarnessItem> live(items.begin() + qsizetype(*boundary), items.end());
    saveCopy(id, live);
    return live;
}

std::vector<HarnessItem> SessionArchive::tailTranscript(const QString& id, int limit)
{
    if (limit < 1)
        return {};
    std::vector<HarnessItem> tail;
    // A copy still waiting to be written is used in place of the copy file. With 50 rows waiting
    // and a limit of 20, reading starts at index 30.
    if (const auto pending = m_pendingCopies.constFind(id); pending != m_pendingCopies.constEnd()) {
        const std::size_t from = pending->size() > std::size_t(limit) ? pending->size() - std::size_t(limit) : 0;
        for (std::size_t i = from; i < pending->size(); ++i)
            tail.push_back((*pending)[i].item());
    } else {
        tail = PhoneTranscriptTail::archive(copyURL(id, m_directory), limit);
    }
    // A short tail is filled up from the archive, whose rows are older and go in front. With a
    // limit of 20 and 12 rows found, 8 are asked for.
    if (int(tail.size()) < limit) {
        Page earlier = archivedPage(id, std::nullopt, limit - int(tail.size()));
        earlier.rows.insert(earlier.rows.end(), std::make_move_iterator(tail.begin()), std::make_move_iterator(tail.end()));
        // The move is spelled out because returning a member of a local object would copy it.
        return std::move(earlier.rows);
    }
    return tail;
}

} // namespace mirovanti
