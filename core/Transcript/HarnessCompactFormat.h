#pragma once

// The texts of the compaction offer and the earlier-conversation block:
// counts with grouping, byte sizes, ages, the size and engine lines and the
// archive's statistics and paging.

#include <QDateTime>
#include <QString>
#include <optional>

namespace mirovanti::HarnessCompactFormat {

// An integer grouped by the user's locale (12,345).
QString count(qint64 value);
// Bytes in KB, MB or GB (1000 to the next unit); a negative size reads as 0.
QString byteSize(qint64 bytes);
// "just now", "N min ago", "N h ago" or "N d ago"; a date ahead of `now` is just now.
QString ago(const QDateTime& date, const QDateTime& now);
// The abbreviated date and short time of the locale.
QString dateTip(const QDateTime& date);

// "Now: N rows · size  →  After: K rows · ~size".
QString sizeLine(int rootRows, qint64 bytes, int keepRows);
// What the engine does with its own context after a compaction.
QString engineLine(const std::optional<QString>& engineName, bool native);
// "N rows · N turns · N tool calls · size".
QString archiveStats(int rows, int userTurns, int toolCalls, qint64 bytes);

// Paging of archived rows back into the chat.
struct EarlierPaging {
    int remaining = 0;
    bool hasMoreToShow = false;
    int pageSize = 1;

    static EarlierPaging of(int archivedRows, int loadedCount, bool hasMore, int step);
};

} // namespace mirovanti::HarnessCompactFormat
