#pragma once

#include <QLocale>
#include <QString>
#include <QTime>

namespace mirovanti {

// Hours and minutes in the locale's own short style and clock, without seconds
// (some locales' short style, the C locale's among them, carries them).
QString shortenedTime(const QTime& time, const QLocale& locale = QLocale());

} // namespace mirovanti
