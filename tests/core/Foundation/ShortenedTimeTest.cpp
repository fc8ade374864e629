/*
 * Formats one time in several locales and checks that shortenedTime() follows each locale's own
 * clock and leaves the seconds out.
 */
#include "core/Foundation/ShortenedTime.h"

#include <gtest/gtest.h>

using namespace mirovanti;

TEST(ShortenedTime, HoursAndMinutesInTheLocalesClockWithoutSeconds)
{
    const QTime time(14, 5, 37);
    const struct {
        QLocale locale;
        QString shown;
    } cases[] = {
        {QLocale::c(), "14:05"},
        {QLocale(QLocale::English, QLocale::UnitedStates), QString::fromUtf8("2:05\u202fPM")},
        {QLocale(QLocale::German, QLocale::Germany), "14:05"},
        {QLocale(QLocale::Finnish, QLocale::Finland), "14.05"},
    };
    for (const auto& c : cases) {
        const QString shown = shortenedTime(time, c.locale);
        EXPECT_FALSE(shown.contains(QStringLiteral("37"))) << shown.toStdString();
        // Simplifying both sides turns the narrow no-break space before PM into a plain one, so
        // either kind of space passes.
        EXPECT_EQ(shown.simplified(), c.shown.simplified()) << c.locale.name().toStdString();
    }
}
