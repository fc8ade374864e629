#pragma once

// Archive files of transcript rows: JSON lines, one row a line, oldest first,
// only ever appended. Every operation holds the file's lock, so reading a
// page and appending to the same file never interleave. A last line without
// its line feed is a torn write: readers pass over it and the next append
// cuts it away.

#include "Foundation/Json.h"

#include <QSet>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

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

// Appends the rows that follow the file's newest row (all of them when none
// of the rows is the newest), so appending the same tail twice writes it
// once. Returns the number of rows written.
template <typename Row, typename IdOf>
int append(const std::vector<Row>& rows, const QString& path, IdOf idOf)
{
    Lock lock(path);
    std::optional<QString> last;
    detail::reverseLines(path, [&](const QByteArray& line) {
        last = idOf(decodeLine<Row>(line));
        return false;
    });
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
