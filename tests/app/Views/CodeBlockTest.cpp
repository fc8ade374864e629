/*
 * Checks how a CodeBlock recognises a diff, colours its lines, shows its header, copies its text
 * and scrolls. The static functions isDiff, tint and wash are asked directly, while the other
 * tests build a block and mostly size it by its own heightForWidth. Hover, click and wheel events
 * are sent to the widget itself. Hovering decides the header of an untagged block, and with it the
 * height and the copy button, so a test has to hover before it asks where that button is.
 */
#include "tests/support/TestEnvironment.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/Transcript/CodeBlock.h"
#include "tests/support/WidgetPicture.h"

#include <QApplication>
#include <QClipboard>
#include <QEnterEvent>
#include <QWheelEvent>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Sends the event straight to the widget, so the result does not depend on where the real pointer
// is.
void hoverCodeBlock(QWidget& widget, bool inside)
{
    if (inside) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), widget.mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(&widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&widget, &leave);
    }
}

} // namespace

TEST(CodeBlock, WhichBlocksAreDiffs)
{
    struct Case {
        const char* content;
        const char* language;
        bool diff;
    };
    // The tag is compared without regard to case, and any other tag listed here, even "patch",
    // overrules the content. Without a tag, a first line starting with "@@" is enough, or two
    // signed lines with no plain line among them. One signed line alone is not, and blank lines at
    // the end do no harm.
    const Case cases[] = {
        {"anything", "Diff", true},
        {"x", "DIFF", true},
        {"+a\n-b", "", true},
        {"- one\n- two", "", true},
        {"@@ -1 +1 @@\n a\n+b\n\n   \n", "", true},
        {" a\n@@ x", "", false},
        {"+only", "", false},
        {"+a\nb", "", false},
        {"+a\n-b", "yaml", false},
        {"- item\n- item", "md", false},
        {"+a\n-b", "patch", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CodeBlock::isDiff(QString::fromUtf8(c.content), QString::fromUtf8(c.language)), c.diff)
            << c.content << " / " << c.language;
}

TEST(CodeBlock, DiffLineColours)
{
    const QPalette palette = QApplication::palette();
    EXPECT_EQ(CodeBlock::tint(u"+a", palette), systemColor(TintColor::green, palette));
    EXPECT_EQ(CodeBlock::tint(u"-a", palette), systemColor(TintColor::red, palette));
    EXPECT_EQ(CodeBlock::tint(u"@@", palette), systemColor(TintColor::purple, palette));
    EXPECT_EQ(CodeBlock::tint(u"", palette), labelColor(LabelLevel::primary, palette));
    // The wash is the faint background of a row, about a tenth opaque, while the tint colours its
    // text.
    EXPECT_NEAR(CodeBlock::wash(u"+a", palette).alphaF(), 0.1, 0.001);
    // An invalid colour stands for no wash, both for a context line and for an empty one.
    EXPECT_FALSE(CodeBlock::wash(u" a", palette).isValid());
    EXPECT_FALSE(CodeBlock::wash(u"", palette).isValid());
}

TEST(CodeBlock, HeaderShowsOnHoverForUntaggedBlocks)
{
    CodeBlock block(QStringLiteral("print(1)\nprint(2)"), QString(), 12);
    block.resize(400, block.heightForWidth(400));
    block.show();
    // Taken before the hover, so the height can be shown to grow with the header and to return
    // exactly afterwards.
    const int resting = block.heightForWidth(400);
    EXPECT_EQ(block.headerLabel(), QString());
    hoverCodeBlock(block, true);
    EXPECT_EQ(block.headerLabel(), QStringLiteral("code"));
    EXPECT_GT(block.heightForWidth(400), resting);
    EXPECT_FALSE(block.copyButtonRect().isEmpty());
    hoverCodeBlock(block, false);
    EXPECT_TRUE(block.copyButtonRect().isEmpty());
    EXPECT_EQ(block.headerLabel(), QString());
    EXPECT_EQ(block.heightForWidth(400), resting);

    CodeBlock tagged(QStringLiteral("x: 1"), QStringLiteral("yaml"), 12);
    // A tagged block shows its language without any hover.
    EXPECT_EQ(tagged.headerLabel(), QStringLiteral("yaml"));
    // The label comes from the content here: no tag is given, but the two signed lines make it a
    // diff.
    CodeBlock diff(QStringLiteral("+a\n-b"), QString(), 12);
    hoverCodeBlock(diff, true);
    EXPECT_EQ(diff.headerLabel(), QStringLiteral("diff"));
}

TEST(CodeBlock, CopyPutsTheContentAloneOnTheClipboard)
{
    // The indent and the final line break are there to be lost by any trimming; the clipboard must
    // hold them unchanged.
    const QString content = QStringLiteral("let x = 1\n  indented\n");
    CodeBlock block(content, QStringLiteral("swift"), 12);
    block.resize(400, block.heightForWidth(400));
    block.show();
    hoverCodeBlock(block, true);
    // The rectangle is empty unless the block is hovered, so the click relies on the hover just
    // before it.
    QTest::mouseClick(&block, Qt::LeftButton, {}, block.copyButtonRect().center());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), content);
    EXPECT_TRUE(block.didCopy());
    hoverCodeBlock(block, false);
    hoverCodeBlock(block, true);
    // Leaving and entering again must not reset the copied state.
    EXPECT_TRUE(block.didCopy());
}

TEST(CodeBlock, LongLinesScrollInsteadOfWidening)
{
    CodeBlock block(QStringLiteral("x").repeated(2000), QString(), 12);
    const int height = block.heightForWidth(300);
    // The same height at ten times the width shows that the long line is not wrapped.
    EXPECT_EQ(block.heightForWidth(3000), height);
    block.resize(300, height);
    block.show();
    EXPECT_GT(block.codeWidth(), 2000);
    EXPECT_EQ(block.width(), 300);
    // A sideways wheel turn scrolls the code, a vertical one is left to the transcript.
    QWheelEvent sideways(QPointF(50, 20), block.mapToGlobal(QPointF(50, 20)), QPoint(-120, 0), QPoint(-120, 0),
                         Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&block, &sideways);
    // A turn of -120 moves the code by 120, so a negative sideways delta scrolls towards the end
    // of the line.
    EXPECT_EQ(block.scrollOffset(), 120);
    QWheelEvent vertical(QPointF(50, 20), block.mapToGlobal(QPointF(50, 20)), QPoint(0, -120), QPoint(0, -120),
                         Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&block, &vertical);
    // An event left unaccepted is what lets Qt pass the turn on to a parent that scrolls.
    EXPECT_FALSE(vertical.isAccepted());
    EXPECT_EQ(block.scrollOffset(), 120);
}

TEST(CodeBlock, DiffRowsPicture)
{
    CodeBlock block(QStringLiteral("@@ -1,2 +1,2 @@\n context\n-removed line\n+added line\n\n+after a blank"), QString(), 12);
    block.resize(360, block.heightForWidth(360));
    test::saveWidgetPictures(block, QStringLiteral("code-block-diff"));
    const QImage picture = block.grab().toImage();
    // The removed row carries a red wash, the added one green.
    const int rows = 6;
    // Takes 7 pixels off above and below and shares the rest among the six rows. The rows are then
    // located from the bottom edge, so a remainder of the division falls above them.
    const int rowHeight = (block.heightForWidth(360) - 14) / rows;
    const int top = block.heightForWidth(360) - 7 - rows * rowHeight;
    // Counting from 0, the hunk header is row 0, the context row 1, the removed line row 2 and the
    // added line row 3. Half a row more reaches the middle, and x 300 lies far to the right of
    // these short texts.
    const QColor removed = picture.pixelColor(300, top + rowHeight * 2 + rowHeight / 2);
    const QColor added = picture.pixelColor(300, top + rowHeight * 3 + rowHeight / 2);
    // The wash is faint and lies over the background, so the channels are compared with each other
    // and not with a fixed colour.
    EXPECT_GT(removed.red(), removed.green()) << removed.name().toStdString();
    EXPECT_GT(added.green(), added.red()) << added.name().toStdString();
}
