/*
 * Words the distance between two dates by trying units from years down to seconds and taking the
 * first that fits, rounded down: 13 days ahead is "in 1 wk.". An invalid date, or one not after
 * distantPast(), gives an empty text.
 */
#include "core/Foundation/RelativeDate.h"

#include "core/Foundation/Json.h"

#include <cstdlib>

namespace mirovanti {

QString abbreviatedRelativeDate(const QDateTime& date, const QDateTime& now)
{
    if (!date.isValid() || date <= distantPast())
        return {};
    const qint64 seconds = now.secsTo(date);
    const qint64 span = std::llabs(seconds);
    constexpr qint64 day = 86400;
    static const struct {
        qint64 length;
        const char* one;
        const char* many;
    } units[] = {{365 * day, "yr.", "yr."}, {30 * day, "mo.", "mo."}, {7 * day, "wk.", "wk."}, {day, "day", "days"},
                 {3600, "hr.", "hr."},      {60, "min.", "min."},     {1, "sec.", "sec."}};
    for (const auto& unit : units) {
        // Seconds are exempt so that a span of 0 still gets a unit.
        if (span < unit.length && unit.length != 1)
            continue;
        const qint64 count = span / unit.length;
        const QString amount = QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? unit.one : unit.many));
        return seconds < 0 ? amount + QStringLiteral(" ago") : QStringLiteral("in ") + amount;
    }
    return {};
}

} // namespace mirovanti
