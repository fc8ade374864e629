/*
 * Checks a Markdown table widget with content that fits its view, content wider than the view, and
 * more rows than are shown. The size tests take the height from heightForWidth, show the table and
 * read its widths, fades and bar back. Hover arrives through hoverTable as sent events, and values
 * that take time to settle are awaited with waitUntil. Reading emphasis is shared by the whole
 * process, so the test that turns it on also turns it off.
 */
#include "app/Models/ReadingEmphasisSetting.h"
#include "tests/support/TestEnvironment.h"
#include "app/Views/Transcript/MarkdownTable.h"
#include "tests/support/WidgetPicture.h"

#include <QApplication>
#include <QEnterEvent>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

MarkdownBlocks::Table tableOf(const char* markdown)
{
    // Only the first block is taken, so the Markdown has to begin with the table; std::get throws
    // for a block of another kind.
    const auto blocks = MarkdownBlocks::blocks(QString::fromUtf8(markdown));
    return std::get<MarkdownBlocks::Table>(blocks.front());
}

void hoverTable(QWidget& widget, bool inside)
{
    // sendEvent delivers at once, so the table has handled the enter or leave when this returns;
    // the real pointer does not move.
    if (inside) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), widget.mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(&widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&widget, &leave);
    }
}

} // namespace

TEST(MarkdownTable, NarrowTableSpansTheReplyWithoutFades)
{
    MarkdownTable table(tableOf("| alpha | beta |\n|---|---:|\n| one | two |\n| three |"), 13, Qt::blue);
    table.resize(500, table.heightForWidth(500));
    table.show();
    EXPECT_EQ(table.contentWidth(), 500);
    EXPECT_EQ(table.viewportWidth(), 500);
    EXPECT_FALSE(table.overflowsRight());
    hoverTable(table, true);
    QApplication::processEvents();
    EXPECT_EQ(table.barOpacity(), 0);
    EXPECT_EQ(table.trailingFade(), 0);
    EXPECT_EQ(table.leadingFade(), 0);
    // The header is not counted, and the second row counts although it has one cell for two
    // columns.
    EXPECT_EQ(table.shownRowCount(), 2);
    test::saveWidgetPictures(table, QStringLiteral("markdown-table-narrow"));
    // Cells are Markdown views: reading emphasis reaches them too.
    const QImage before = table.grab().toImage();
    ReadingEmphasisSetting::shared().setValue(true);
    EXPECT_NE(table.grab().toImage(), before);
    ReadingEmphasisSetting::shared().setValue(false);
    EXPECT_EQ(table.grab().toImage(), before);
}

TEST(MarkdownTable, WideTableFadesTheHiddenEdgeAndShowsTheIndicator)
{
    MarkdownTable table(tableOf("| Name | Description | Owner | Status | Notes |\n|---|---|---|---|---|\n"
                                "| renderer | draws replies as Markdown blocks | views | done | **measured** once per width |\n"
                                "| diff | unified diff reader and its box | core | done | `400` rows at most |"),
                        13, Qt::blue);
    table.resize(160, table.heightForWidth(160));
    table.show();
    // Content over twice the 160 of the view leaves room for the scroll by 30 below to stop well
    // short of the end.
    ASSERT_GT(table.contentWidth(), 320);
    EXPECT_TRUE(table.overflowsRight());
    EXPECT_TRUE(test::waitUntil([&] { return table.trailingFade() == 1; }));
    EXPECT_EQ(table.leadingFade(), 0);
    EXPECT_EQ(table.barOpacity(), 0);

    hoverTable(table, true);
    EXPECT_TRUE(test::waitUntil([&] { return table.barOpacity() == 1; }));
    const qreal c = table.contentWidth(), v = table.viewportWidth();
    const QRectF bar = table.barRect();
    // The thumb takes the visible share of the view, less 12, but at least 24: a view of 160 over
    // 400 gives 64 - 12 = 52, over 800 it gives 20 and so 24.
    EXPECT_DOUBLE_EQ(bar.width(), std::max(v / c * v - 12, 24.0));
    EXPECT_NEAR(bar.left(), 6, 0.01);

    // A sideways wheel turn scrolls; a vertical one is left to the transcript.
    QWheelEvent vertical(QPointF(20, 10), table.mapToGlobal(QPointF(20, 10)), QPoint(0, -40), QPoint(0, -120),
                         Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&table, &vertical);
    EXPECT_FALSE(vertical.isAccepted());
    QWheelEvent sideways(QPointF(20, 10), table.mapToGlobal(QPointF(20, 10)), QPoint(-30, 0), QPoint(-120, 0),
                         Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // The offset follows the pixel delta of 30, not the angle delta of 120.
    QApplication::sendEvent(&table, &sideways);
    EXPECT_EQ(table.offset(), 30);
    table.scrollTo(2);
    EXPECT_TRUE(test::waitUntil([&] { return table.leadingFade() == 1; }));
    // c - v is the last offset; the thumb then ends 6 before the right edge, as it began 6 after
    // the left one.
    table.scrollTo(c - v);
    EXPECT_FALSE(table.overflowsRight());
    EXPECT_TRUE(test::waitUntil([&] { return table.trailingFade() == 0; }));
    EXPECT_NEAR(table.barRect().right(), v - 6, 0.01);
    test::saveWidgetPictures(table, QStringLiteral("markdown-table-wide"));
    // The thumb is drawn over the last row.
    const QImage picture = table.grab().toImage();
    const QPoint thumb = table.barRect().center().toPoint();
    // The bar must still be shown here, so the leave event comes after the picture.
    EXPECT_NE(picture.pixelColor(thumb), picture.pixelColor(thumb - QPoint(0, 3)));
    hoverTable(table, false);
    EXPECT_TRUE(test::waitUntil([&] { return table.barOpacity() == 0; }));
}

TEST(MarkdownTable, ShowsSixtyRowsAndSaysHowManyMore)
{
    QString markdown = QStringLiteral("| n |\n|---|\n");
    for (int i = 1; i <= 61; ++i)
        markdown += QStringLiteral("| %1 |\n").arg(i);
    const auto blocks = MarkdownBlocks::blocks(markdown);
    MarkdownTable table(std::get<MarkdownBlocks::Table>(blocks.front()), 13, Qt::blue);
    // With 61 rows one is left out: 60 are shown and the note counts 61 - 60 = 1.
    EXPECT_EQ(table.shownRowCount(), 60);
    EXPECT_EQ(table.moreNote(), QStringLiteral("\u2026 1 more rows"));
    MarkdownTable sixty(tableOf("| n |\n|---|\n| 1 |"), 13, Qt::blue);
    EXPECT_EQ(sixty.moreNote(), QString());
    EXPECT_GT(table.heightForWidth(300), 60 * 10);
}
