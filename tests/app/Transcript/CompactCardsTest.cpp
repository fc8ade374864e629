/*
 * Checks two cards about compacting a conversation: one offers to compact it, the other stands for
 * the rows already archived. Each test builds a card from a plain set of values, shows it at a
 * fixed width, and compares its texts and button states with literal strings. Callbacks in the
 * values raise local counters, so a click is proved by a count. New states are reached by handing
 * the shown card another set of values through setValues, not by building a second card. The
 * expected numbers are written the US way, so each test sets the default locale first and puts the
 * C locale back at its end.
 */
#include "tests/support/TestEnvironment.h"
#include "app/Views/Transcript/HarnessCompactCards.h"
#include "tests/support/WidgetPicture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLocale>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

template <typename Card>
void showCompactCard(Card& card)
{
    // A free-standing card has no layout to give it its height, so it is sized from heightForWidth
    // by hand. The height is asked for again after the first event pass, because showing the card
    // and running queued events may change what it needs.
    card.resize(640, card.heightForWidth(640));
    card.show();
    QApplication::processEvents();
    card.resize(640, card.heightForWidth(640));
    QApplication::processEvents();
}

} // namespace

TEST(CompactCards, OfferShowsSizesAndRunsItsActions)
{
    // The default locale belongs to the whole process and is set before the card is built, so that
    // texts made in the constructor already have the thousands separator in "1,000".
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    int compacted = 0;
    int later = 0;
    CompactOfferCard card({.tint = TintColor::orange, .rootRows = 1000, .bytes = 10'000'000, .keepRows = 120,
                           .engineName = QStringLiteral("Claude Code"), .onCompact = [&] { ++compacted; },
                           .onLater = [&] { ++later; }});
    showCompactCard(card);
    // The size afterwards is an estimate in proportion to the rows kept: 120 of 1000 rows of 10 MB
    // gives about 1.2 MB.
    EXPECT_EQ(card.sizeText(), "Now: 1,000 rows \u00b7 10 MB  \u2192  After: 120 rows \u00b7 ~1.2 MB");
    EXPECT_EQ(card.engineText(),
              "Claude Code continues in a fresh session seeded with a summary. The full history stays here.");
    EXPECT_TRUE(card.noticeText().isEmpty());
    EXPECT_EQ(card.compactButton()->toolTip(), "Move older messages to the archive on disk");
    saveWidgetPictures(card, QStringLiteral("transcript-compact-offer"));
    QTest::mouseClick(card.compactButton(), Qt::LeftButton);
    QTest::mouseClick(card.laterButton(), Qt::LeftButton);
    EXPECT_EQ(compacted, 1);
    EXPECT_EQ(later, 1);

    // Fields left out of this new set take their defaults, so it carries no callbacks; both clicks
    // had to be counted before it. Message and reason are both set to show where each goes: the
    // message to the notice, the reason to the tooltip of the disabled button.
    card.setValues({.rootRows = 1000, .bytes = 10'000'000, .isCompacting = true,
                    .unavailableReason = QStringLiteral("Compaction is already in progress."),
                    .message = QStringLiteral("Saving the archive\u2026")});
    EXPECT_EQ(card.noticeText(), "Saving the archive\u2026") << "the message wins over the reason";
    EXPECT_EQ(card.compactButton()->text(), "Compacting\u2026");
    EXPECT_FALSE(card.compactButton()->isEnabled());
    EXPECT_EQ(card.compactButton()->toolTip(), "Compaction is already in progress.");
    // An ASSERT added above would return before this line and leave the US locale to the tests
    // that run later in the process.
    QLocale::setDefault(QLocale::c());
}

TEST(CompactCards, EarlierBlockPagesAndFolds)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    int shown = 0;
    int collapsed = 0;
    QString summary;
    // Twenty sentences make the summary too long for its folded form, which the height comparison
    // further down relies on.
    for (int n = 0; n < 20; ++n)
        summary += QStringLiteral("The person and the agent fixed part %1 of the parser. ").arg(n);
    EarlierConversationBlock::Values values {.archivedRows = 1, .archivedUserTurns = 1, .archivedToolCalls = 0,
                                             .archivedBytes = 1500,
                                             .compactedAt = QDateTime::currentDateTimeUtc().addSecs(-90),
                                             .summary = summary, .loadedCount = 0, .hasMore = true,
                                             .onShowEarlier = [&] { ++shown; }, .onCollapse = [&] { ++collapsed; }};
    values.archivedRows = 300;
    values.archivedUserTurns = 1;
    EarlierConversationBlock block(values);
    showCompactCard(block);
    // Covers the plural forms as well as the numbers: 300 and 0 take the plural, 1 the singular.
    // 1500 bytes are rounded up to 2 KB, while the age of 90 seconds below is cut down to 1
    // minute.
    EXPECT_EQ(block.statisticsText(), "300 rows \u00b7 1 turn \u00b7 0 tool calls \u00b7 2 KB");
    EXPECT_EQ(block.compactedText(), "Compacted 1 min ago");
    // The button offers one page of 60 rows, while its tooltip counts all 300 that are still out
    // of view.
    EXPECT_EQ(block.showEarlierButton()->text(), "Show 60 earlier");
    EXPECT_EQ(block.showEarlierButton()->toolTip(), "300 archived rows not shown");
    EXPECT_FALSE(block.collapseButton()->isVisible()) << "nothing loaded yet";
    const int folded = block.heightForWidth(640);
    QTest::mouseClick(block.summaryView(), Qt::LeftButton);
    EXPECT_TRUE(block.isSummaryExpanded());
    EXPECT_GT(block.heightForWidth(640), folded) << "the whole summary shows";
    showCompactCard(block);
    saveWidgetPictures(block, QStringLiteral("transcript-earlier-conversation"));
    QTest::mouseClick(block.showEarlierButton(), Qt::LeftButton);
    EXPECT_EQ(shown, 1);

    // Only the count changes in the kept values, so the callbacks stay in place and the collapse
    // click below is still counted.
    values.loadedCount = 300;
    block.setValues(values);
    EXPECT_EQ(block.showEarlierButton()->text(), "All loaded");
    EXPECT_EQ(block.showEarlierButton()->toolTip(), "Every archived row is on screen");
    EXPECT_FALSE(block.showEarlierButton()->isEnabled());
    EXPECT_TRUE(block.collapseButton()->isVisible());
    QTest::mouseClick(block.collapseButton(), Qt::LeftButton);
    EXPECT_EQ(collapsed, 1);

    // With 60 of 300 rows loaded there are 240 left to fetch, so only isLoading can be what
    // disables the button here.
    values.loadedCount = 60;
    values.isLoading = true;
    block.setValues(values);
    EXPECT_FALSE(block.showEarlierButton()->isEnabled()) << "disabled while a page loads";
    QLocale::setDefault(QLocale::c());
}
