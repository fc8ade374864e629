#include "Harness/CompactionPolicy.h"

namespace mirovanti::CompactionPolicy {

namespace {

bool isRoot(const HarnessItem& item) { return !item.parentID(); }

bool isTurnStart(const HarnessItem& item) { return isRoot(item) && item.kind() == HarnessItem::Kind::user; }

qint64 utf8Length(QStringView text)
{
    // Every UTF-16 unit below 0x80 is one byte; the rest is counted exactly.
    qint64 length = 0;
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
