/*
 * Turns a timestamp into a short age by carrying a rounded count from seconds up to days until a
 * unit fits.
 */
#include "app/Views/CanvasHome/BrisentaProjectRowTime.h"

#include <QDateTime>
#include <cmath>

namespace mirovanti {

QString BrisentaProjectRowTime::relative(qint64 milliseconds)
{
    return relative(milliseconds, QDateTime::currentMSecsSinceEpoch());
}

QString BrisentaProjectRowTime::relative(qint64 milliseconds, qint64 nowMilliseconds)
{
    // The cast drops the fraction, so 59.9 seconds still reads "just now"; a time ahead of now
    // gives a negative count and lands there too.
    const auto seconds = qint64(double(nowMilliseconds) / 1000.0 - double(milliseconds) / 1000.0);
    if (seconds < 60)
        return QStringLiteral("just now");
    const auto minutes = qint64(std::round(double(seconds) / 60));
    if (minutes <= 59)
        return QStringLiteral("%1m ago").arg(minutes);
    const auto hours = qint64(std::round(double(minutes) / 60));
    if (hours <= 23)
        return QStringLiteral("%1h ago").arg(hours);
    const auto days = qint64(std::round(double(hours) / 24));
    return days == 1 ? QStringLiteral("yesterday") : QStringLiteral("%1d ago").arg(days);
}

} // namespace mirovanti
