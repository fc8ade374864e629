/*
 * Checks the wording around compacting a transcript: sizes before and after, the engine's part in
 * it, archive statistics, ages and the paging of archived rows. The functions take plain numbers
 * and return finished text or a small paging value. Grouped digits depend on the default locale,
 * which the fixture therefore fixes around each test.
 */
#include "core/Transcript/HarnessCompactFormat.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::HarnessCompactFormat;

// Texts in an English locale.
class HarnessCompactFormatTest : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    // The default locale belongs to the whole process, so without this later tests in the same
    // program would inherit the English grouping.
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

TEST_F(HarnessCompactFormatTest, CountsAreGrouped)
{
    EXPECT_EQ(count(12345), "12,345");
    EXPECT_EQ(count(7), "7");
}

TEST_F(HarnessCompactFormatTest, SizeLineEstimatesTheSizeAfterCompaction)
{
    // The estimate scales the bytes by the share of rows kept: 10,000,000 * 120 / 1000 is 1.2 MB.
    // Fewer than 120 rows are all kept, so 50 stay 50 at the full 5 KB, and no rows give 0 instead
    // of a division by zero. Units step by 1000, not 1024.
    EXPECT_EQ(sizeLine(1000, 10'000'000, 120), "Now: 1,000 rows \u00b7 10 MB  \u2192  After: 120 rows \u00b7 ~1.2 MB");
    EXPECT_EQ(sizeLine(0, 5000, 120), "Now: 0 rows \u00b7 5 KB  \u2192  After: 0 rows \u00b7 ~0 KB");
    EXPECT_EQ(sizeLine(50, 5000, 120), "Now: 50 rows \u00b7 5 KB  \u2192  After: 50 rows \u00b7 ~5 KB");
    EXPECT_EQ(byteSize(-10), "0 KB");
    EXPECT_EQ(byteSize(2'500'000'000), "2.5 GB");
}

TEST_F(HarnessCompactFormatTest, EngineLine)
{
    EXPECT_EQ(engineLine(std::nullopt, false),
              "The engine continues in a fresh session seeded with a summary. The full history stays here.");
    EXPECT_EQ(engineLine(QStringLiteral("Codex"), true), "Codex will compact its context natively");
}

TEST_F(HarnessCompactFormatTest, ArchiveStatisticsUseSingularForOne)
{
    EXPECT_EQ(archiveStats(1, 1, 0, 2000), "1 row \u00b7 1 turn \u00b7 0 tool calls \u00b7 2 KB");
    EXPECT_EQ(archiveStats(1200, 40, 300, 1'500'000), "1,200 rows \u00b7 40 turns \u00b7 300 tool calls \u00b7 1.5 MB");
}

TEST_F(HarnessCompactFormatTest, AgesInWholeUnits)
{
    // One fixed time serves both sides, so the differences are exact at the limits.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    struct Case {
        qint64 seconds;
        const char* text;
    };
    // Units are cut, not rounded: 3599 seconds are 59 minutes. The negative case lies in the
    // future and reads as "just now".
    for (const Case& c : std::vector<Case> {{59, "just now"},
                                            {60, "1 min ago"},
                                            {3599, "59 min ago"},
                                            {3600, "1 h ago"},
                                            {86399, "23 h ago"},
                                            {86400, "1 d ago"},
                                            {-500, "just now"}})
        EXPECT_EQ(ago(now.addSecs(-c.seconds), now), c.text) << c.seconds;
}

TEST_F(HarnessCompactFormatTest, PagingOfArchivedRows)
{
    struct Case {
        int archived;
        int loaded;
        bool hasMore;
        int step;
        bool more;
        int page;
    };
    // A page is the smaller of the step and the rows left, 145 - 100 = 45 in the third case, but
    // at least 1, so a step of 0 still moves on.
    for (const Case& c : std::vector<Case> {{400, 100, true, 0, true, 1},
                                            {400, 100, true, 60, true, 60},
                                            {145, 100, true, 60, true, 45},
                                            {100, 100, true, 60, false, 0},
                                            {400, 100, false, 60, false, 60}}) {
        const EarlierPaging paging = EarlierPaging::of(c.archived, c.loaded, c.hasMore, c.step);
        EXPECT_EQ(paging.hasMoreToShow, c.more) << c.archived << "/" << c.loaded;
        if (c.more) {
            EXPECT_EQ(paging.pageSize, c.page) << c.archived << "/" << c.loaded;
        }
    }
}
