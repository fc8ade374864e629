/*
 * Finds the "SAY:" mark line by line and cuts it out, leaving unmarked lines and the number of
 * lines as they were.
 */
#include "core/Meet/MeetVoice.h"

#include "core/Harness/HarnessText.h"

#include <QStringList>

namespace mirovanti::MeetVoice {

std::optional<QString> afterSayPrefix(const QString& line)
{
    const QString trimmed = text::trimmedWhiteSpace(line);
    // For "> **Say:** Hello" this skips "> **", matches "Say:" in any case, then skips "** " and
    // returns "Hello".
    qsizetype start = 0;
    while (start < trimmed.size() && QStringView(u">*-_ ").contains(trimmed[start]))
        ++start;
    if (trimmed.size() - start < 4)
        return std::nullopt;
    if (trimmed.mid(start, 4).toUpper() != QLatin1String("SAY:"))
        return std::nullopt;
    start += 4;
    while (start < trimmed.size() && QStringView(u"*_ ").contains(trimmed[start]))
        ++start;
    return trimmed.mid(start);
}

QString withoutSayMarker(const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (const auto rest = afterSayPrefix(line))
            line = text::trimmedWhiteSpace(*rest);
    return lines.join(QLatin1Char('\n'));
}

} // namespace mirovanti::MeetVoice
