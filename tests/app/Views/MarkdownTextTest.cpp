/*
 * Exercises the widget that shows a whole Markdown reply: the space between blocks, how often they
 * are measured, which links open, selection and copying, and the redraw when reading emphasis is
 * switched. Most tests build a view from a string, size it with heightForWidth and then read its
 * frames, selection or picture. The measure count adds up over the life of a view, so an expected
 * count depends on the calls made before it. Clicked links leave through QDesktopServices, where
 * MarkdownLinkCatcher receives them. Reading emphasis and the clipboard are shared by the process,
 * so the setting is put back after use.
 */
#include "core/Foundation/Defaults.h"
#include "app/Models/ReadingEmphasisSetting.h"
#include "tests/support/TestEnvironment.h"
#include "app/Views/Transcript/CodeBlock.h"
#include "app/Views/Transcript/MarkdownTable.h"
#include "app/Views/Transcript/MarkdownText.h"
#include "tests/support/WidgetPicture.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QFile>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

QString readReplyFixture()
{
    QFile file(test::fixture(QStringLiteral("markdown/reply.md")));
    // An ASSERT cannot be used in a function that returns a value, so after a failed open the test
    // goes on with an empty reply.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
}

// Receives the links the view hands to the desktop, instead of a browser.
class MarkdownLinkCatcher : public QObject {
    Q_OBJECT
public:
    // Schemes the view must refuse are caught too: if a javascript link did get through, it would
    // be counted in opened instead of passing unseen.
    MarkdownLinkCatcher()
    {
        for (const char* scheme : {"http", "https", "mailto", "file", "javascript", "ftp"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    // QDesktopServices keeps a plain pointer to this object, so each scheme set above has to be
    // unset before the object goes; both lists must stay the same.
    ~MarkdownLinkCatcher() override
    {
        for (const char* scheme : {"http", "https", "mailto", "file", "javascript", "ftp"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> opened;

public Q_SLOTS:
    // Called by its name through the meta-object, so it has to remain a slot that takes one QUrl.
    void open(const QUrl& url) { opened.append(url); }
};

// The text tops of the blocks, for the space between them.
QList<qreal> textTops(MarkdownText& view)
{
    QList<qreal> tops;
    const auto frames = view.blockFrames();
    const auto& blocks = view.parsedBlocks();
    // A frame includes the extra space above its text, so the text starts at the frame's top plus
    // that space. The first block has no block before it and passes null.
    for (qsizetype i = 0; i < frames.size(); ++i)
        tops.append(frames[i].top()
                    + MarkdownContent::extraSpaceAbove(blocks[i], i > 0 ? &blocks[i - 1] : nullptr));
    return tops;
}

} // namespace

TEST(MarkdownText, SpacingBetweenBlocks)
{
    struct Case {
        const char* name;
        const char* text;
        QList<qreal> extra; // space above each block beyond the 7 of the stack
    };
    // The length of each list is also the number of blocks expected. "**Lead:** rest" is one line
    // but makes two blocks, the lead 5 below the paragraph and the rest with nothing extra, hence
    // three numbers.
    const QList<Case> cases = {
        {"single paragraph", "One", {0}},
        {"paragraphs", "One\n\nTwo", {0, 8}},
        {"heading after a list", "- a\n# Title", {0, 10}},
        {"bullet after a heading", "## Title\n- a", {0, 0}},
        {"bullet after a paragraph", "Text\n- a", {0, 3}},
        {"lead heading after a paragraph", "Text\n\n**Lead:** rest", {0, 5, 0}},
        {"code and table after a paragraph", "Text\n```\nx\n```\nMore\n| a |\n|---|\n| 1 |", {0, 3, 0, 3}},
        {"rule after a paragraph", "Text\n---\n> q", {0, 0, 0}},
    };
    for (const Case& c : cases) {
        MarkdownText view(QString::fromUtf8(c.text), 13, QFont::Normal, Qt::blue);
        view.resize(400, view.heightForWidth(400));
        const auto frames = view.blockFrames();
        ASSERT_EQ(frames.size(), c.extra.size()) << c.name;
        const auto& blocks = view.parsedBlocks();
        for (qsizetype i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(MarkdownContent::extraSpaceAbove(blocks[i], i > 0 ? &blocks[i - 1] : nullptr), c.extra[i]) << c.name;
            // Frames stand exactly 7 apart whatever the kinds of block, because the extra space
            // lies inside the lower frame and not between the two.
            if (i > 0) {
                EXPECT_DOUBLE_EQ(frames[i].top() - frames[i - 1].bottom(), 7) << c.name;
            }
        }
        // The height is a whole number and is rounded up, so a last line that ends on a fraction
        // is not cut off.
        EXPECT_EQ(view.heightForWidth(400), int(std::ceil(frames.back().bottom()))) << c.name;
    }
    // Two paragraphs: the second text starts 7 + 8 below the first one's end.
    MarkdownText view(QStringLiteral("One\n\nTwo"), 13, QFont::Normal, Qt::blue);
    view.resize(400, view.heightForWidth(400));
    const auto tops = textTops(view);
    EXPECT_DOUBLE_EQ(tops[1] - view.blockFrames()[0].bottom(), 15);
}

TEST(MarkdownText, NumberGutterIsSharedByTheText)
{
    struct Case {
        qreal size;
        const char* text;
        qreal gutter;
    };
    // The widest number anywhere in the text sets one gutter for all its lists: the 12 in the
    // second list gives 21 to the 1 in the first as well. At size 13 each further digit adds 8
    // (13, 21, 29); at 11.5 one digit still takes 13.
    for (const Case& c : {Case {13, "no items", 13}, {13, "1. a\n9. b", 13}, {13, "1. a\n\nx\n\n8. b\n12. c", 21},
                          {13, "100. a", 29}, {11.5, "1. a", 13}, {11.5, "10. a", 18}, {11.5, "100. a", 25}})
        EXPECT_EQ(MarkdownText::numberGutter(MarkdownText::blocks(QString::fromUtf8(c.text)), c.size), c.gutter) << c.text;
}

TEST(MarkdownText, MeasuresEachBlockOncePerWidth)
{
    const QString reply = readReplyFixture();
    MarkdownText view(reply, 13, QFont::Normal, Qt::blue);
    const int blocks = int(view.parsedBlocks().size());
    ASSERT_GT(blocks, 15);
    const int height = view.heightForWidth(500);
    // The first height measures every block once. Asking again, resizing to the same width and
    // reading the frames all use those sizes, so the count stands still until the width changes.
    EXPECT_EQ(view.measureCount(), blocks);
    EXPECT_EQ(view.heightForWidth(500), height);
    view.resize(500, height);
    view.blockFrames();
    EXPECT_EQ(view.measureCount(), blocks);
    // A new width measures everything once; going back measures again.
    EXPECT_GT(view.heightForWidth(260), height);
    EXPECT_EQ(view.measureCount(), 2 * blocks);
    EXPECT_EQ(view.heightForWidth(500), height);
    // The sizes for 500 were not kept while 260 was measured, so with n blocks the count goes n,
    // 2n, 3n.
    EXPECT_EQ(view.measureCount(), 3 * blocks);
}

TEST(MarkdownText, StreamingTextMeasuresOnlyWhatChanged)
{
    MarkdownText view(QStringLiteral("# Title\n\nFirst paragraph.\n\n- one\n- tw"), 13, QFont::Normal, Qt::blue);
    view.heightForWidth(400);
    // Four blocks: the heading, the paragraph and each list item by itself.
    EXPECT_EQ(view.measureCount(), 4);
    // The last item grows: only it is measured again.
    view.setText(QStringLiteral("# Title\n\nFirst paragraph.\n\n- one\n- two"));
    view.heightForWidth(400);
    EXPECT_EQ(view.measureCount(), 5);
    // A new block arrives.
    view.setText(QStringLiteral("# Title\n\nFirst paragraph.\n\n- one\n- two\n\nDone."));
    view.heightForWidth(400);
    EXPECT_EQ(view.measureCount(), 6);
    // Blocks that go away cost nothing.
    view.setText(QStringLiteral("# Title\n\nFirst paragraph."));
    EXPECT_EQ(view.heightForWidth(400), view.heightForWidth(400));
    // The heading and the paragraph still have the sizes from the first pass, so the count stays
    // at 4 + 1 + 1 = 6 through the removal and both heights.
    EXPECT_EQ(view.measureCount(), 6);
}

TEST(MarkdownText, WiderTextWrapsIntoFewerLines)
{
    const QString paragraph = QStringLiteral("word ").repeated(80);
    MarkdownText view(paragraph, 13, QFont::Normal, Qt::blue);
    const int narrow = view.heightForWidth(200);
    const int wide = view.heightForWidth(800);
    // The view is four times as wide but the factor asked for is only two, which leaves room for
    // line breaks at word ends and for space that does not grow with the lines.
    EXPECT_GT(narrow, 2 * wide);
    // Items are indented by depth, at most three steps.
    MarkdownText list(QStringLiteral("- a\n      - b\n              - c"), 13, QFont::Normal, Qt::blue);
    list.resize(300, list.heightForWidth(300));
    // Nested items are not held inside their parent: each one is a block of its own in the flat
    // list.
    EXPECT_EQ(list.parsedBlocks().size(), 3);
}

TEST(MarkdownText, LinkTargets)
{
    QTemporaryDir project;
    QDir(project.path()).mkpath(QStringLiteral("src"));
    QFile file(project.path() + QStringLiteral("/src/main.cpp"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file can be empty; it only has to exist, since a path to a missing file gives no target.
    file.close();
    QTemporaryDir outside;
    // This path lies inside the project but leads to a folder outside it, so a check of the path's
    // text alone would let it pass.
    QFile::link(outside.path(), project.path() + QStringLiteral("/escape"));
    const QString root = project.path();
    // Targets are expected in canonical form, because the temporary folder may itself be reached
    // through a symbolic link.
    const QString canonicalMain = QFileInfo(file.fileName()).canonicalFilePath();

    struct Case {
        QString href;
        QString root;
        std::optional<QUrl> target;
    };
    // Web and mail links need no root, and their scheme may be in capitals. File paths need a root
    // and must end up inside it, whether they are given as relative, absolute or file URL. An
    // https link without a host has no target.
    const QList<Case> cases = {
        {QStringLiteral("https://example.org/a?b=c"), QString(), QUrl(QStringLiteral("https://example.org/a?b=c"))},
        {QStringLiteral("HTTP://example.org"), QString(), QUrl(QStringLiteral("HTTP://example.org"))},
        {QStringLiteral("mailto:dev@example.org"), QString(), QUrl(QStringLiteral("mailto:dev@example.org"))},
        {QStringLiteral("javascript:alert(1)"), root, std::nullopt},
        {QStringLiteral("ftp://example.org/x"), root, std::nullopt},
        {QStringLiteral("x-terminal:run"), root, std::nullopt},
        {QStringLiteral("https://"), QString(), std::nullopt},
        {QStringLiteral("src/main.cpp"), root, QUrl::fromLocalFile(canonicalMain)},
        {QStringLiteral("src/main.cpp"), QString(), std::nullopt},
        {root + QStringLiteral("/src/main.cpp"), root, QUrl::fromLocalFile(canonicalMain)},
        {QUrl::fromLocalFile(root + QStringLiteral("/src/main.cpp")).toString(), root, QUrl::fromLocalFile(canonicalMain)},
        {QStringLiteral("../outside.txt"), root, std::nullopt},
        {QStringLiteral("/etc/passwd"), root, std::nullopt},
        {QStringLiteral("escape"), root, std::nullopt},
        {QStringLiteral("src/missing.cpp"), root, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MarkdownContent::linkTarget(c.href, c.root), c.target) << c.href.toStdString();
}

TEST(MarkdownText, ClickOpensOnlyAllowedLinks)
{
    MarkdownLinkCatcher catcher;
    MarkdownText view(QStringLiteral("[open](https://example.org/x)\n\n[run](javascript:alert(1))"), 13, QFont::Normal,
                      Qt::blue);
    // Frames are positions at the current width, so the view gets its size before they are read
    // for the clicks.
    view.resize(400, view.heightForWidth(400));
    view.show();
    const auto frames = view.blockFrames();
    QSignalSpy activated(&view, &MarkdownText::linkActivated);
    QTest::mouseClick(&view, Qt::LeftButton, {}, frames[0].topLeft().toPoint() + QPoint(8, 8));
    // The second paragraph has 8 of extra space inside the top of its frame, so the click goes 8
    // lower to land on the text.
    QTest::mouseClick(&view, Qt::LeftButton, {}, frames[1].topLeft().toPoint() + QPoint(8, 8 + 8));
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened[0], QUrl(QStringLiteral("https://example.org/x")));
    // The refused link does not emit linkActivated either: two clicks, one signal.
    EXPECT_EQ(activated.size(), 1);
    // Beside the link text nothing opens.
    QTest::mouseClick(&view, Qt::LeftButton, {}, frames[0].topLeft().toPoint() + QPoint(300, 8));
    EXPECT_EQ(catcher.opened.size(), 1);
}

TEST(MarkdownText, SelectsTextAcrossBlocksAndCopiesIt)
{
    MarkdownText view(QStringLiteral("# Title\n\nFirst **bold** line.\n\n- item one"), 13, QFont::Normal, Qt::blue);
    view.resize(400, view.heightForWidth(400));
    view.show();
    const auto frames = view.blockFrames();
    // From the start of the heading to the end of the list item.
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(1, int(frames[0].top()) + 2));
    QTest::mouseMove(&view, QPoint(390, int(frames[2].bottom()) + 20));
    // This move names the left button as held, as in a drag. The point lies 20 below the last
    // block, and the selection then runs to the end of that block's text.
    QMouseEvent move(QEvent::MouseMove, QPointF(390, frames[2].bottom() + 20), view.mapToGlobal(QPointF(390, frames[2].bottom() + 20)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(390, int(frames[2].bottom()) + 20));
    ASSERT_TRUE(view.hasSelection());
    // The selection is the text as shown, without the marks for heading, bold and list, and blocks
    // are joined by one line break and not by the blank line of the source.
    EXPECT_EQ(view.selectedText(), QStringLiteral("Title\nFirst bold line.\nitem one"));
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), view.selectedText());
    // Taken while the selection is visible, to compare with the picture after the click that
    // clears it.
    const QImage selected = view.grab().toImage();
    // A click clears it; streaming more text keeps a selection of unchanged blocks.
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(view.hasSelection());
    EXPECT_NE(view.grab().toImage(), selected);
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    const QString all = view.selectedText();
    EXPECT_EQ(all, QStringLiteral("Title\nFirst bold line.\nitem one"));
    // The added paragraph leaves the three selected blocks as they were, so the selection stays;
    // the next text replaces the first of them and the selection is dropped.
    view.setText(view.text() + QStringLiteral("\n\nMore."));
    EXPECT_TRUE(view.hasSelection());
    view.setText(QStringLiteral("# Other"));
    EXPECT_FALSE(view.hasSelection());
}

// A reply with a megabyte on one line, as an agent may write: the view lays
// out and selects that line cut, and keeps the reply whole for its copy.
TEST(MarkdownText, AHugeUnbrokenLineShowsCutAndStaysWholeInTheText)
{
    // 1 << 20 is 1048576 characters without a space, so there is no word end at which to break the
    // line.
    const QString huge(1 << 20, u'x');
    const QString reply = QStringLiteral("Before\n\n") + huge + QStringLiteral("\n\nAfter");
    MarkdownText view(reply, 13, QFont::Normal, Qt::blue);
    view.resize(480, view.heightForWidth(480));
    view.show();
    EXPECT_EQ(view.text(), reply);
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    // The cut line is longestShownLine characters and then an ellipsis, so the selection is one
    // character longer than that limit.
    const QString cut = QString(MarkdownContent::longestShownLine, u'x') + u'\u2026';
    EXPECT_EQ(view.selectedText(), QStringLiteral("Before\n") + cut + QStringLiteral("\nAfter"));
    QWidget window;
    window.setAutoFillBackground(true);
    // The window is the parent and deletes this view when it goes out of scope.
    auto* shown = new MarkdownText(QStringLiteral("Before\n\n") + QString(1 << 20, u'x') + QStringLiteral("\n\nAfter"), 13,
                                   QFont::Normal, QColor(0, 122, 255), &window);
    shown->setGeometry(16, 12, 560, shown->heightForWidth(560));
    window.resize(592, 400);
    window.show();
    test::saveWidgetPictures(window, QStringLiteral("markdown-huge-line"));
}

TEST(MarkdownText, ReadingEmphasisRedrawsWhenSwitched)
{
    MarkdownText view(QStringLiteral("Reading emphasis helps\n\n```\ncode stays\n```"), 13, QFont::Normal, Qt::blue);
    view.resize(400, view.heightForWidth(400));
    const QImage before = view.grab().toImage();
    const int measured = view.measureCount();
    ReadingEmphasisSetting::shared().setValue(true);
    // Measuring waits for the next request for a height, so without this call the count would not
    // have moved yet.
    view.heightForWidth(400);
    // Two blocks, the paragraph and the code; the code is measured again as well.
    EXPECT_EQ(view.measureCount(), measured + 2); // every block measured again
    view.resize(400, view.heightForWidth(400));
    const QImage after = view.grab().toImage();
    EXPECT_NE(before, after);
    // The switch is also written to the standard defaults, so leaving it on would reach beyond
    // this view.
    EXPECT_TRUE(Defaults::standard().boolValue(QStringLiteral("readingEmphasis")));
    ReadingEmphasisSetting::shared().setValue(false);
    view.resize(400, view.heightForWidth(400));
    EXPECT_EQ(view.grab().toImage(), before);
}

TEST(MarkdownText, FixtureReplyPicture)
{
    QWidget window;
    window.setAutoFillBackground(true);
    auto* view = new MarkdownText(readReplyFixture(), 13, QFont::Normal, QColor(0, 122, 255), &window);
    view->setGeometry(16, 12, 560, view->heightForWidth(560));
    // 592 is the 560 of the view with 16 on each side, and 24 is the 12 above and below it.
    window.resize(592, view->height() + 24);
    window.show();
    const auto* table = view->findChild<MarkdownTable*>();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->shownRowCount(), 3);
    const auto codeBlocks = view->findChildren<CodeBlock*>();
    // The table and the code blocks are child widgets of the view, found here by type, with the
    // cpp block before the diff block as the labels below expect.
    ASSERT_EQ(codeBlocks.size(), 2);
    EXPECT_EQ(codeBlocks[0]->headerLabel(), QStringLiteral("cpp"));
    EXPECT_EQ(codeBlocks[1]->headerLabel(), QStringLiteral("diff"));
    test::saveWidgetPictures(window, QStringLiteral("markdown-reply"));
    // The scheme is added to the name given to saveWidgetPictures, so markdown-reply has a file
    // ending in -dark.png.
    EXPECT_TRUE(QFile::exists(QStringLiteral(MIROVANTI_BINARY_DIR "/pictures/markdown-reply-dark.png")));
}

#include "MarkdownTextTest.moc"
