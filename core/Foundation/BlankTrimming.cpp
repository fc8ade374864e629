/*
 * Narrows a range from both ends and copies what is left.
 */
#include "core/Foundation/BlankTrimming.h"

namespace mirovanti {

QString trimmedSpacesAndTabs(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    // The bound stops text of blanks alone at start == end, giving an empty string.
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start).toString();
}

} // namespace mirovanti
