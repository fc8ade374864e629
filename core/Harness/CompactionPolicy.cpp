/*
 * Decides where a transcript is cut for compaction and describes rows in a short summary. Both cut
 * searches walk from the newest row back and settle on a root user row above index 0, or on none,
 * so the live part opens with a whole turn. Sizes come from rowBytes(), which the estimate and the
 * restore limit share. The functions keep no state and expect the rows oldest first.
 */
#include "core/Harness/CompactionPolicy.h"

#include "core/Harness/HarnessText.h"

#include <QStringList>

namespace mirovanti::CompactionPolicy {

namespace {

bool isRoot(const HarnessItem& item) { return !item.parentID(); }

bool isTurnStart(const HarnessItem& item) { return isRoot(item) && item.kind() == HarnessItem::Kind::user; }

qint64 utf8Length(QStringView text)
{
    // Every UTF-16 unit below 0x80 is one byte; the rest is counted exactly.
    qint64 length = 0;
    // U+20AC is one unit and counts 3. A surrogate pair counts 4 and takes two units, hence the
    // extra ++i; a lone surrogate falls to the last branch and counts 3.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80)
            length += 1;
        else if (c < 0x800)
            length += 2;
        else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            length += 4;
            ++i;
        } else
            length += 3;
    }
    return length;
}

qint64 rowBytes(const HarnessItem& item)
{
    qint64 bytes = 64 + utf8Length(item.text()) + utf8Length(item.result()) + utf8Length(item.summary())
        + utf8Length(item.name());
    if (!item.input().empty())
        bytes += utf8Length(item.argumentsJSON());
    return bytes;
}

} // namespace

std::optional<std::size_t> boundary(std::span<const HarnessItem> items, int keepRootRows)
{
    const int keep = std::max(keepRootRows, 1);
    int roots = 0;
    std::size_t i = items.size();
    while (i-- > 0)
        if (isRoot(items[i]) && ++roots == keep)
            break;
    if (roots < keep)
        return std::nullopt;
    // The ++i makes the walk begin at the row just found, which may itself start a turn. The index
    // equals the number of rows before the cut, so one under 20 gives none. With 200 root rows,
    // user rows at even indexes and 120 to keep, the count ends at index 80 and the cut is 80.
    for (++i; i-- > 0;)
        if (isTurnStart(items[i]))
            return i >= 20 ? std::optional(i) : std::nullopt;
    return std::nullopt;
}

QString summary(std::span<const HarnessItem> items, const std::optional<QString>& title)
{
    QStringList lines;
    if (title && !title->isEmpty())
        lines << text::leadingUtf8Bytes(*title, 80);
    const auto request = std::find_if(items.begin(), items.end(), isTurnStart);
    if (request != items.end())
        lines << QStringLiteral("Request: ") + text::leadingUtf8Bytes(request->text(), 200);
    const auto reply = std::find_if(items.rbegin(), items.rend(), [](const HarnessItem& item) {
        return isRoot(item) && item.kind() == HarnessItem::Kind::assistant;
    });
    if (reply != items.rend())
        lines << QStringLiteral("Last reply: ") + text::leadingUtf8Bytes(reply->text(), 200);
    // Counts tool rows at every level, while the request and the reply come from root rows.
    const auto tools = std::count_if(items.begin(), items.end(),
                                     [](const HarnessItem& item) { return item.kind() == HarnessItem::Kind::tool; });
    lines << QStringLiteral("%1 messages \u00b7 %2 tool calls").arg(items.size()).arg(tools);
    return text::leadingUtf8Bytes(lines.join(QLatin1Char('\n')), 600);
}

qint64 estimatedBytes(std::span<const HarnessItem> items)
{
    qint64 total = 0;
    for (const HarnessItem& item : items)
        total += rowBytes(item);
    return total;
}

std::optional<std::size_t> restoreBoundary(std::span<const HarnessItem> items, qint64 maxRootRows, qint64 byteLimit)
{
    qint64 bytes = 0;
    qint64 roots = 0;
    std::optional<std::size_t> oldestWithin;
    for (std::size_t i = items.size(); i-- > 0;) {
        const HarnessItem& item = items[i];
        bytes += rowBytes(item);
        if (isRoot(item))
            ++roots;
        // Tested before row i can become a candidate, so oldestWithin marks a cut that keeps both
        // limits. For user and assistant rows alternating from index 0 to 5 and at most 3 roots,
        // index 2 is the fourth root and the result is 4.
        if (roots > maxRootRows || bytes > byteLimit) {
            if (oldestWithin)
                return oldestWithin;
            // Even the newest turn is over the limits: it stays live alone.
            for (std::size_t j = items.size(); j-- > 1;)
                if (isTurnStart(items[j]))
                    return j;
            return std::nullopt;
        }
        if (i != 0 && isTurnStart(item))
            oldestWithin = i;
    }
    return std::nullopt;
}

} // namespace mirovanti::CompactionPolicy
