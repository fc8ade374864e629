/*
 * Widens the short form to six digits first, so that one check and one conversion serve both
 * forms.
 */
#include "core/Brisenta/BrisentaHexColor.h"

#include "core/Foundation/BlankTrimming.h"

namespace mirovanti {

std::optional<BrisentaRGB> brisentaHexColor(const QString& text)
{
    const QString trimmed = trimmedSpacesAndTabs(text);
    QStringView hex = trimmed;
    if (!hex.startsWith(QLatin1Char('#')))
        return std::nullopt;
    hex = hex.mid(1);
    QString digits;
    // Each digit is doubled: "#1af" becomes "11aaff", which gives 17, 170 and 255.
    if (hex.size() == 3) {
        for (QChar c : hex)
            digits += QString(2, c);
    } else {
        digits = hex.toString();
    }
    if (digits.size() != 6)
        return std::nullopt;
    // toUInt would also take a "0x" prefix, so "#0x12ab" has to be refused digit by digit.
    for (QChar c : digits)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
              || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return std::nullopt;
    const uint value = digits.toUInt(nullptr, 16);
    return BrisentaRGB {int((value >> 16) & 0xff), int((value >> 8) & 0xff), int(value & 0xff)};
}

} // namespace mirovanti
