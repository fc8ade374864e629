/*
 * Checks abbreviatedRelativeDate() against a fixed moment, so the expected texts do not depend on
 * the clock. One unit is shown alone, and a missing date gives an empty text.
 */
#include "core/Foundation/Json.h"
#include "core/Foundation/RelativeDate.h"

#include <gtest/gtest.h>

using namespace mirovanti;

TEST(RelativeDate, OneLargestUnitAndNothingForNoDate)
{
    const QDateTime now(QDate(2026, 12, 29), QTime(10, 0), Qt::UTC);
    // Smaller units are dropped, not rounded in: 59 seconds stay seconds, 60 become 1 min., and
    // 400 days are 1 yr. without the remaining 35.
    const struct {
        QDateTime date;
        QString shown;
    } cases[] = {
        {now, "in 0 sec."},
        {now.addSecs(-59), "59 sec. ago"},
        {now.addSecs(-60), "1 min. ago"},
        {now.addSecs(-15 * 60), "15 min. ago"},
        {now.addSecs(3 * 3600), "in 3 hr."},
        {now.addDays(-1), "1 day ago"},
        {now.addDays(-2), "2 days ago"},
        {now.addDays(-400), "1 yr. ago"},
        // The distant past stands for a conversation without a finished turn.
        {distantPast(), ""},
        {distantPast().addSecs(-1), ""},
        {QDateTime(), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(abbreviatedRelativeDate(c.date, now), c.shown) << c.date.toString(Qt::ISODate).toStdString();
}
