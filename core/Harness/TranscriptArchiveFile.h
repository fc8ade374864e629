#pragma once

// Archive files of transcript rows: JSON lines, one row a line, oldest first,
// only ever appended. Every operation holds the file's lock, so reading a
// page and appending to the same file never interleave. A last line without
// its line feed is a torn write: readers pass over it, `count` does not count
// it, and the next append cuts it away.

#include "core/Foundation/Json.h"
#include "core/Harness/BrowserTranscriptRow.h"

#include <QSet>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace mirovanti {

// One line of an archive file: the stored row form, with a tool input that
// is an empty object left out.
struct TranscriptArchiveRow : BrowserTranscriptRow {
    TranscriptArchiveRow() = default;
    explicit TranscriptArchiveRow(BrowserTranscriptRow row) : BrowserTranscriptRow(std::move(row)) {}
    explicit TranscriptArchiveRow(const HarnessItem& item);

    static TranscriptArchiveRow fromJson(const JsonDecoder& decoder)
    {
        return TranscriptArchiveRow(BrowserTranscriptRow::fromJson(decoder));
    }
};

} // namespace mirovanti

namespace mirovanti::TranscriptArchiveFile {

// The process-wide lock of one archive file, held while it lives.
class Lock {
public:
    explicit Lock(const QString& path);

private:
    std::shared_ptr<std::mutex> m_mutex;
    std::lock_guard<std::mutex> m_guard;
};

// Untyped steps, for callers that already hold the file's lock.
namespace detail {
// Hands the complete lines to `visit`, newest first, until it answers false.
// A missing file visits nothing; a failed or short read throws.
void reverseLines(const QString& path, const std::function<bool(const QByteArray& line)>& visit);
// Appends each line and a line feed, then syncs; on failure the file is cut
// back to its length before the append and the error is thrown. Creates the
// folder and the file (0600) when missing.
void appendLines(const QString& path, const std::vector<QByteArray>& lines);
// The newest complete line; none without a file or a line.
std::optional<QByteArray> newestLine(const QString& path);
// The row's top-level "id", read without decoding the rest of the line;
// none when the line holds no such string (the full decode then tells why).
std::optional<QString> lineID(const QByteArray& line);
} // namespace detail

template <typename Row>
Row decodeLine(const QByteArray& line)
{
    const Json json = parseJson(line);
    return JsonDecoder(json).decode<Row>();
}

// Visits the rows newest first until `visit` answers false; a line that does
// not decode throws.
template <typename Row>
void reverse(const QString& path, const std::function<bool(const Row&)>& visit)
{
    Lock lock(path);
    detail::reverseLines(path, [&](const QByteArray& line) { return visit(decodeLine<Row>(line)); });
}

// The id of the newest row; none without a file or a row. Throws when the
// newest line does not decode.
template <typename Row, typename IdOf>
std::optional<QString> lastID(const QString& path, IdOf idOf)
{
    Lock lock(path);
    const std::optional<QByteArray> line = detail::newestLine(path);
    return line ? std::optional(idOf(decodeLine<Row>(*line))) : std::nullopt;
}

// The number of rows, counted without decoding them; 0 without a file.
qint64 count(const QString& path);

// Appends the rows that follow the file's newest row (all of them when none
// of the rows is the newest), so appending the same tail twice writes it
// once. Returns the number of rows written. A newest line that does not
// decode fails the append before anything is written.
template <typename Row, typename IdOf>
int append(const std::vector<Row>& rows, const QString& path, IdOf idOf)
{
    Lock lock(path);
    const std::optional<QByteArray> newest = detail::newestLine(path);
    const std::optional<QString> last = newest ? std::optional(idOf(decodeLine<Row>(*newest))) : std::nullopt;
    std::size_t start = 0;
    if (last)
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (idOf(rows[i]) == *last) {
                start = i + 1;
                break;
            }
    if (start >= rows.size())
        return 0;
    std::vector<QByteArray> lines;
    lines.reserve(rows.size() - start);
    for (std::size_t i = start; i < rows.size(); ++i)
        lines.push_back(dumpJson(rows[i].toJson()));
    detail::appendLines(path, lines);
    return int(lines.size());
}

template <typename Row>
struct Page {
    std::vector<Row> rows; // oldest first
    bool hasMore = false;
};

// Up to `limit` rows older than the row `before` (the newest rows without
// it), oldest first. Pending rows are queued for the file and newer than all
// of it; a file row with a pending row's id counts once, as pending. An
// unknown `before` gives an empty page.
template <typename Row, typename IdOf>
Page<Row> page(const QString& path, const std::vector<Row>& pending, IdOf idOf, const std::optional<QString>& before,
               int limit)
{
    Page<Row> page;
    if (limit < 1)
        return page;
    QSet<QString> pendingIDs;
    for (const Row& row : pending)
        pendingIDs.insert(idOf(row));
    bool looking = before.has_value();
    std::vector<Row> collected;
    const auto visit = [&](const Row& row) {
        if (looking) {
            looking = idOf(row) != *before;
            return true;
        }
        collected.push_back(row);
        return collected.size() <= std::size_t(limit);
    };
    bool full = false;
    for (auto it = pending.rbegin(); it != pending.rend() && !full; ++it)
        full = !visit(*it);
    if (!full) {
        Lock lock(path);
        detail::reverseLines(path, [&](const QByteArray& line) {
            // Rows passed over on the way to `before` are only looked at by id.
            if (const std::optional<QString> id = detail::lineID(line)) {
                if (pendingIDs.contains(*id))
                    return true;
                if (looking) {
                    looking = *id != *before;
                    return true;
                }
            }
            Row row = decodeLine<Row>(line);
            return pendingIDs.contains(idOf(row)) || visit(row);
        });
    }
    page.hasMore = collected.size() > std::size_t(limit);
    if (page.hasMore)
        collected.pop_back();
    page.rows.assign(collected.rbegin(), collected.rend());
    return page;
}

} // namespace mirovanti::TranscriptArchiveFile

namespace mirovanti::TranscriptPaging {

struct Page {
    std::vector<HarnessItem> rows; // oldest first
    bool hasMore = false;          // older rows exist before the first of `rows`
    bool found = false;            // `before` named a live or archived row
};

// Up to n archived rows older than the row named (the newest without one),
// oldest first, and whether more exist; may throw.
using ArchivedRows = std::function<TranscriptArchiveFile::Page<HarnessItem>(const std::optional<QString>& before, int n)>;

// One page of a conversation's rows across its live rows (oldest first) and
// its archive of `archivedRows` rows: up to `limit` (at least 1) rows older
// than `before`, the newest without it. The archive is read only when the
// live rows do not fill the page; its failure is passed on.
Page page(const std::vector<HarnessItem>& live, qint64 archivedRows, int limit, const std::optional<QString>& before,
          const ArchivedRows& archived);

} // namespace mirovanti::TranscriptPaging
