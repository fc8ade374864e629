/*
 * Formats a time after cutting the seconds and their separator from the locale's pattern:
 * "HH:mm:ss" becomes "HH:mm".
 */
#include "core/Foundation/ShortenedTime.h"

#include <QRegularExpression>

namespace mirovanti {

QString shortenedTime(const QTime& time, const QLocale& locale)
{
    QString format = locale.timeFormat(QLocale::ShortFormat);
    static const QRegularExpression seconds(QStringLiteral("[:.]ss?"));
    format.remove(seconds);
    return locale.toString(time, format);
}

} // namespace mirovanti
