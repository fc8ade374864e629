// The terminal view driven as a person drives it: keys, pastes, drops and the mouse.
#include "core/Models/AppPaths.h"
#include "core/System/ChildProcess.h"
#include "core/System/UniqueFd.h"
#include "app/Terminal/AppTerminalView.h"
#include "app/Terminal/DropInbox.h"
#include "tests/support/TestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QMainWindow>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <cmath>
#include <csignal>
#include <gtest/gtest.h>

using namespace mirovanti;
using test::waitUntil;

namespace {

// Sends a terminal view the Qt events that a person's keys, mouse and drops would cause, and
// checks its text, selection, signals and pixels. Tests with a program start it on the view and
// wait, since its output arrives through the event loop; their scripts print a word first, and
// keys follow once it shows. Many end in cat, because the terminal's echo then makes control bytes
// readable, such as ^[ for Escape. Tests without a program feed the screen directly and check at
// once. The last ones cover shell escaping, with a real bash reading a path back, and the drawing
// of faint text, emoji and accents.
class TerminalViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The window takes ownership here, which is why the plain pointer made below is never
        // deleted by the fixture.
        window.setCentralWidget(view);
        window.resize(720, 420);
        window.show();
        view->setFocus();
        // Qt matches window shortcuts only in the active window, and the shortcut test depends on
        // them.
        QApplication::setActiveWindow(&window);
    }

    void run(const QString& script)
    {
        // A copy of the environment with TERM fixed, so that programs see the same terminal type
        // wherever the tests are run.
        Environment environment = processEnvironment();
        environment.insert(QStringLiteral("TERM"), QStringLiteral("xterm-256color"));
        view->startProcess(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, environment, QDir::homePath());
    }

    bool shows(const QString& text) const { return view->text().contains(text); }
    // Waits for the text; on failure says what the screen held.
    ::testing::AssertionResult waitFor(const QString& text) const
    {
        if (waitUntil([&] { return shows(text); }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the screen never showed \"" << text.toStdString() << "\" but:\n"
                                             << view->text().toStdString();
    }

    QPoint cellCenter(int column, int row) const
    {
        const QSizeF cell = view->cellSize();
        // Aiming at the middle keeps the rounding to whole pixels inside the cell. With cells 8.4
        // wide, column 6 gives 54, well within its span of 50.4 to 58.8.
        return QPoint(int((column + 0.5) * cell.width()), int((row + 0.5) * cell.height()));
    }

    void mouse(QEvent::Type type, const QPoint& at, Qt::MouseButtons buttons, Qt::MouseButton button = Qt::LeftButton)
    {
        // The held buttons are those after the event, so a release passes NoButton there while
        // still naming the left button as the one that changed. sendEvent returns once the view
        // has handled it.
        QMouseEvent event(type, at, view->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    }

    void drag(int fromColumn, int fromRow, int toColumn, int toRow)
    {
        // Both end cells are included in the selection. With equal start and end this is a plain
        // click.
        mouse(QEvent::MouseButtonPress, cellCenter(fromColumn, fromRow), Qt::LeftButton);
        mouse(QEvent::MouseMove, cellCenter(toColumn, toRow), Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, cellCenter(toColumn, toRow), Qt::NoButton);
    }

    QMainWindow window;
    AppTerminalView* view = new AppTerminalView;
};

} // namespace

TEST_F(TerminalViewTest, TypingReachesTheProgram)
{
    // Started without a shell, so that the echo and cat's own output are the only two copies of
    // the line.
    view->startProcess(QStringLiteral("/bin/cat"), {}, processEnvironment(), QDir::homePath());
    QTest::keyClicks(view, QStringLiteral("hello cat"));
    // The terminal holds a line back until Return, so cat prints its copy only after this key.
    QTest::keyClick(view, Qt::Key_Return);
    // The terminal echoes the line and cat prints it again.
    EXPECT_TRUE(waitUntil([&] { return view->text().count(QStringLiteral("hello cat")) == 2; })) << view->text().toStdString();
}

TEST_F(TerminalViewTest, ControlLettersGoToTheProgramWhileTheAppKeepsItsControlShiftShortcuts)
{
    int selectAllTriggered = 0;
    int newTabTriggered = 0;
    QAction* selectAll = window.addAction(QStringLiteral("Select All"));
    // Deliberately a key that a program wants too: Ctrl+A alone must reach the program and leave
    // this action untouched.
    selectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    QObject::connect(selectAll, &QAction::triggered, [&] { ++selectAllTriggered; });
    QAction* newTab = window.addAction(QStringLiteral("New Tab"));
    newTab->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T));
    QObject::connect(newTab, &QAction::triggered, [&] { ++newTabTriggered; });

    run(QStringLiteral("echo ready; exec cat"));
    ASSERT_TRUE(waitFor(QStringLiteral("ready")));
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    // Ctrl+[ is the same byte as Escape, 0x1b.
    QTest::keyClick(view, Qt::Key_BracketLeft, Qt::ControlModifier);
    // The terminal echoes control bytes as ^A and ^[.
    EXPECT_TRUE(waitFor(QStringLiteral("^A^[")));
    // Checked after the echo has arrived, when the key has certainly been dealt with.
    EXPECT_EQ(selectAllTriggered, 0);
    QTest::keyClick(view, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(newTabTriggered, 1);
    // The window's Ctrl+A command, which the program takes, stays reachable with Ctrl+Shift+A.
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(selectAllTriggered, 1);

    QList<std::optional<int>> ends;
    // Connected before Ctrl+C is typed, so that the end of the program cannot be missed.
    QObject::connect(&view->session(), &TerminalSession::processEnded, [&](std::optional<int> status) { ends << status; });
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return !ends.isEmpty(); }));
    // The terminal turns the Ctrl+C byte into SIGINT. As exec replaced the shell, the signal ends
    // the program itself, and the status follows the shells' habit: 128 + 2 = 130.
    EXPECT_EQ(ends.first(), std::optional<int>(128 + SIGINT));
}

TEST_F(TerminalViewTest, CursorAndFunctionKeysSendTheirSequences)
{
    run(QStringLiteral("echo ready; exec cat"));
    ASSERT_TRUE(waitFor(QStringLiteral("ready")));
    // No Return follows, so what is checked is the terminal's echo with Escape written as ^[; cat
    // has not been given the line yet.
    QTest::keyClick(view, Qt::Key_Up);
    QTest::keyClick(view, Qt::Key_F5);
    // Alt is sent as an Escape before the letter.
    QTest::keyClick(view, Qt::Key_B, Qt::AltModifier);
    EXPECT_TRUE(waitFor(QStringLiteral("^[[A^[[15~^[b")));
}

TEST_F(TerminalViewTest, APasteIsBracketedOnlyWhenTheProgramAskedForIt)
{
    // The mode is switched on ahead of the word, so once "ready" shows, the view knows that the
    // program wants brackets.
    run(QStringLiteral(R"(printf '\033[?2004hready\n'; exec cat)"));
    ASSERT_TRUE(waitFor(QStringLiteral("ready")));
    QApplication::clipboard()->setText(QStringLiteral("echo hi\nls"));
    view->paste();
    // The line break inside the paste ends a terminal line, and cat may print its copy there. The
    // opening and closing marks are therefore looked for separately.
    EXPECT_TRUE(waitFor(QStringLiteral("^[[200~echo hi")));
    EXPECT_TRUE(waitFor(QStringLiteral("ls^[[201~")));

    view->terminate();
    // The bracketed mode must not carry over to the second program, and old ^[ text left on the
    // screen would fail the last check.
    view->resetTerminal();
    run(QStringLiteral("echo plain; exec cat"));
    ASSERT_TRUE(waitFor(QStringLiteral("plain")));
    view->paste();
    EXPECT_TRUE(waitFor(QStringLiteral("echo hi\nls")));
    EXPECT_FALSE(shows(QStringLiteral("^[")));
}

TEST_F(TerminalViewTest, ADragSelectsTheTextUnderItAndCopyPutsItOnTheClipboard)
{
    view->session().screen().feed("first line here\r\nsecond line\r\n");
    // "first " fills columns 0 to 5, so column 6 is the l of line; column 5 of the next row is the
    // d of second.
    drag(6, 0, 5, 1);
    EXPECT_EQ(view->selectedText(), QStringLiteral("line here\nsecond"));
    view->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("line here\nsecond"));

    // Backwards works the same, and a click alone selects nothing.
    drag(10, 1, 0, 1);
    EXPECT_EQ(view->selectedText(), QStringLiteral("second line"));
    // The earlier selection must go as well, since the check is that nothing at all is selected.
    drag(3, 0, 3, 0);
    EXPECT_FALSE(view->hasSelection());
}

TEST_F(TerminalViewTest, DoubleAndTripleClicksTakeAWordAndALine)
{
    view->session().screen().feed("open https://example.com/a?b=1 now\r\n");
    // The address starts at column 5, so column 12 is its second slash: a word has to run across
    // punctuation and stop at the spaces.
    mouse(QEvent::MouseButtonPress, cellCenter(12, 0), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, cellCenter(12, 0), Qt::NoButton);
    // Qt reports the second press of a double click as its own event type, in place of a press.
    mouse(QEvent::MouseButtonDblClick, cellCenter(12, 0), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, cellCenter(12, 0), Qt::NoButton);
    EXPECT_EQ(view->selectedText(), QStringLiteral("https://example.com/a?b=1"));
    // Straight after the double click and at the same cell, this press counts as the third click.
    mouse(QEvent::MouseButtonPress, cellCenter(12, 0), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, cellCenter(12, 0), Qt::NoButton);
    EXPECT_EQ(view->selectedText(), QStringLiteral("open https://example.com/a?b=1 now"));
}

TEST_F(TerminalViewTest, ALineThatWrappedIsCopiedWhole)
{
    const int columns = view->screen().columns();
    // 20 characters of address plus one x for each column: the line fills the first row and
    // exactly 20 cells of the second.
    const QString url = QStringLiteral("https://example.com/") + QString(columns, QLatin1Char('x'));
    view->session().screen().feed(url.toUtf8() + "\r\n");
    // Column 19 of the second row is the last character. No line break may appear in the copy
    // where the row merely wrapped.
    drag(0, 0, 19, 1);
    EXPECT_EQ(view->selectedText(), url);
    view->selectAll();
    EXPECT_EQ(view->selectedText(), url);
}

TEST(TerminalViewSize, TheViewSizeDecidesTheTerminalSize)
{
    AppTerminalView view;
    const QSizeF cell = view.cellSize();
    // The spare half cell and the spare pixel must not add a column or a row. The pixel also makes
    // up for rounding down: 30 rows of 17.31 need 519.3, and 519 would hold only 29.
    view.resize(int(cell.width() * 100 + cell.width() / 2), int(cell.height() * 30 + 1));
    view.show();
    EXPECT_EQ(view.screen().columns(), 100);
    EXPECT_EQ(view.screen().rows(), 30);
    // stty prints rows before columns, as the program itself sees them. The sleep keeps the
    // program running while the text is awaited.
    view.startProcess(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("stty size; sleep 5")},
                      processEnvironment(), QDir::homePath());
    EXPECT_TRUE(waitUntil([&] { return view.text().contains(QStringLiteral("30 100")); })) << view.text().toStdString();
    view.terminate();
}

TEST_F(TerminalViewTest, TheWheelScrollsBackThroughTheScrollback)
{
    for (int n = 0; n < 200; ++n)
        view->session().screen().feed(QStringLiteral("line %1\r\n").arg(n).toUtf8());
    // A wheel notch is 120 units in Qt, so 240 is two notches; the offset of 6 below makes three
    // lines for each.
    QWheelEvent wheel(cellCenter(2, 2), view->mapToGlobal(cellCenter(2, 2)), {}, QPoint(0, 240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
    EXPECT_EQ(view->scrollOffset(), 6);
    // Typing brings the live screen back.
    QTest::keyClick(view, Qt::Key_X);
    // This holds even though no program was started to receive the key.
    EXPECT_EQ(view->scrollOffset(), 0);
}

// A narrower view lays the lines out as more rows: one scrolled back keeps
// the line it showed at its top, not the count of rows it was scrolled by.
TEST_F(TerminalViewTest, AViewScrolledBackShowsTheSameTopLineAfterARewrap)
{
    // Each line has 45 to 47 characters, so it needs two rows once the window is narrowed to about
    // 30 cells.
    for (int n = 0; n < 300; ++n)
        view->session().screen().feed(QStringLiteral("line %1 of the scrollback, long enough to wrap\r\n").arg(n).toUtf8());
    view->scrollTo(120);
    const auto topLine = [&] {
        // A triple click on the top row: press, double click, press, each with its release. It
        // selects the line there, which tells which line is on top.
        for (int click = 0; click < 3; ++click) {
            mouse(click == 1 ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress, cellCenter(1, 0), Qt::LeftButton);
            mouse(QEvent::MouseButtonRelease, cellCenter(1, 0), Qt::NoButton);
        }
        return view->selectedText();
    };
    const QString shown = topLine();
    // Makes sure that the clicks met a line of text, or the comparisons below would mean nothing.
    ASSERT_TRUE(shown.startsWith(QStringLiteral("line "))) << shown.toStdString();
    const int columns = view->screen().columns();
    window.resize(int(view->cellSize().width() * 30), window.height());
    ASSERT_TRUE(waitUntil([&] { return view->screen().columns() < columns; }));
    // The top row holds the line's first part.
    const QString narrow = topLine();
    EXPECT_TRUE(narrow.size() > 10 && shown.startsWith(narrow)) << narrow.toStdString() << " / " << shown.toStdString();
    window.resize(720, 420);
    ASSERT_TRUE(waitUntil([&] { return view->screen().columns() == columns; }));
    // Equal again after two rewraps, so the view has not drifted by a line on the way there and
    // back.
    EXPECT_EQ(topLine(), shown);
}

TEST_F(TerminalViewTest, DroppedFilesAreTypedAsEscapedShellWords)
{
    run(QStringLiteral("echo ready; exec cat"));
    ASSERT_TRUE(waitFor(QStringLiteral("ready")));
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/Users/me/My Files (old)/a&b.txt")),
                   QUrl::fromLocalFile(QStringLiteral("/srv/caf\u00e9.txt"))});
    // A drop is preceded by an enter, which lights the highlight; the drop must put it out again.
    // One path has characters special to the shell, the other a letter outside ASCII that needs no
    // escape.
    QDragEnterEvent enter(cellCenter(1, 1), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(view->isDropHighlighted());
    QDropEvent drop(cellCenter(1, 1), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &drop);
    EXPECT_FALSE(view->isDropHighlighted());
    EXPECT_TRUE(drop.isAccepted());
    // One space follows the last word; no line break.
    QTest::keyClick(view, Qt::Key_X);
    EXPECT_TRUE(waitFor(QStringLiteral(R"(/Users/me/My\ Files\ \(old\)/a\&b.txt /srv/café.txt x)")));
}

TEST_F(TerminalViewTest, ADroppedTemporaryFileIsTypedAsItsCopyInTheInbox)
{
    QTemporaryDir temporary;
    // The copying concerns files under the temporary directory, so the test first makes sure that
    // this one lies there.
    ASSERT_TRUE(temporary.path().startsWith(QDir::tempPath()));
    const QString shot = temporary.filePath(QStringLiteral("Shot.png"));
    QFile file(shot);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("png");
    file.close();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(shot)});
    const std::vector<QString> paths = AppTerminalView::stagedPaths(data);
    ASSERT_EQ(paths.size(), 1u);
    // Only the start of the copy's name is checked: the original base name and a dash, with the
    // rest left open.
    EXPECT_TRUE(paths[0].startsWith(DropInbox::directory() + QStringLiteral("/Shot-"))) << paths[0].toStdString();
    EXPECT_TRUE(QFile::exists(paths[0]));
}

TEST_F(TerminalViewTest, DroppedTextIsPastedAndEmptyTextIsRefused)
{
    run(QStringLiteral(R"(printf '\033[?2004hready\n'; exec cat)"));
    ASSERT_TRUE(waitFor(QStringLiteral("ready")));
    QMimeData text;
    text.setText(QStringLiteral("make test"));
    QDragEnterEvent enterText(cellCenter(1, 1), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &enterText);
    QDropEvent drop(cellCenter(1, 1), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &drop);
    EXPECT_TRUE(drop.isAccepted());
    // The marks show that dropped text goes in as a paste does, bracketed because this program
    // asked for it.
    EXPECT_TRUE(waitFor(QStringLiteral("^[[200~make test^[[201~")));

    QMimeData empty;
    empty.setText(QString());
    QDragEnterEvent enter(cellCenter(1, 1), Qt::CopyAction, &empty, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &enter);
    QDragLeaveEvent leave;
    QApplication::sendEvent(view, &leave);
    // Sent after the drag has left, so the drop has to be refused on account of its own empty
    // content.
    QDropEvent refused(cellCenter(1, 1), Qt::CopyAction, &empty, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &refused);
    EXPECT_FALSE(refused.isAccepted());
    EXPECT_FALSE(view->isDropHighlighted());
}

TEST_F(TerminalViewTest, APastedImageIsWrittenToTheInboxAndItsPathTyped)
{
    run(QStringLiteral("echo ready; exec cat"));
    ASSERT_TRUE(waitFor(QStringLiteral("ready")));
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QApplication::clipboard()->setImage(image);
    view->paste();
    // Read straight after paste(), so the file must be written before that call returns. Exactly
    // one match is expected, which needs an inbox with no earlier drop-*.png.
    const QStringList written = QDir(DropInbox::directory()).entryList({QStringLiteral("drop-*.png")});
    ASSERT_EQ(written.size(), 1);
    // Reading the file back shows that it holds a real image and not merely the right name.
    EXPECT_FALSE(QImage(DropInbox::directory() + QLatin1Char('/') + written[0]).isNull());
    QTest::keyClick(view, Qt::Key_X);
    EXPECT_TRUE(waitFor(DropInbox::directory() + QLatin1Char('/') + written[0] + QStringLiteral(" x")));
}

TEST(AppTerminalViewEscaping, PathsBecomeOneShellWord)
{
    // There are two forms. Normally each character special to the shell gets a backslash, and
    // letters outside ASCII stay as they are. With a control character the whole path goes into
    // $'...', because a shell drops a backslash followed by a line break. There the spaces stay
    // plain, quotes and backslashes are escaped, and a line break becomes \x0a; bash reads at most
    // two hex digits, so the b of "break" is not swallowed. An empty path stays empty.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("/Users/me/My Files (old)/a&b.txt"), QStringLiteral(R"(/Users/me/My\ Files\ \(old\)/a\&b.txt)")},
        {QStringLiteral("/srv/caf\u00e9/\u65e5.txt"), QStringLiteral("/srv/caf\u00e9/\u65e5.txt")},
        {QStringLiteral("~/it's*"), QStringLiteral(R"(\~/it\'s\*)")},
        {QStringLiteral("a+b=c@d:e,f%g_h-i.j"), QStringLiteral("a+b=c@d:e,f%g_h-i.j")},
        {QStringLiteral("$x;y`z"), QStringLiteral(R"(\$x\;y\`z)")},
        {QStringLiteral("line\nbreak it's\\"), QStringLiteral(R"($'line\x0abreak it\'s\\')")},
        {QStringLiteral("tab\there"), QStringLiteral(R"($'tab\x09here')")},
        {QString(), QString()},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(AppTerminalView::shellEscaped(path), expected) << path.toStdString();
}

// A path with control characters typed into a real shell arrives as itself.
TEST(AppTerminalViewEscaping, QuotedControlCharactersReadBackExactly)
{
    // The letters b and c right after the control characters are hex digits too, so an escape that
    // read on too far would change the path.
    const QString path = QStringLiteral("/tmp/a\nb\tc it's\\ d");
    ChildProcess::Options options;
    // bash by name, because $'...' is not understood by every sh.
    options.executable = QStringLiteral("/bin/bash");
    // printf '%s' adds no line break, so the output can be compared with the path exactly.
    options.arguments = {QStringLiteral("-c"), QStringLiteral("printf '%s' ") + AppTerminalView::shellEscaped(path)};
    options.environment = processEnvironment();
    options.stdoutMode = ChildProcess::Stdio::pipe();
    auto child = ChildProcess::start(options);
    // The descriptor is taken out of the child object, and UniqueFd closes it at the end of the
    // test.
    UniqueFd out(child->takeStdout());
    QByteArray printed;
    char buffer[256];
    // A pipe may deliver the output in pieces, so they are gathered until read gives 0 at the end
    // or -1 on an error. The buffer has no terminating zero, hence the explicit count.
    for (ssize_t count; (count = ::read(out.get(), buffer, sizeof buffer)) > 0;)
        printed.append(buffer, count);
    EXPECT_EQ(QString::fromUtf8(printed), path);
}

// Faint text (SGR 2) stands between its colour and the background; an emoji
// comes from the colour emoji face rather than as a missing-glyph box.
TEST_F(TerminalViewTest, FaintTextIsDrawnPaleAndEmojiInTheirOwnColours)
{
    view->setTerminalFont(QFont(QStringLiteral("DejaVu Sans Mono"), 14));
    view->setForegroundColor(Qt::black);
    view->setBackgroundColor(Qt::white);
    // Cells 0 to 3 hold the normal W's, 5 to 8 the faint ones, 10 and 11 the rocket, 13 the bold
    // faint B and 14 the plain N. The numbers below rely on this layout.
    view->session().screen().feed("\x1b[HWWWW \x1b[2mWWWW\x1b[22m \xf0\x9f\x9a\x80 \x1b[1;2mB\x1b[22mN");
    const auto& cells = view->screen().screenLine(0).cells;
    EXPECT_FALSE(cells[0].has(TerminalCell::dim));
    EXPECT_TRUE(cells[5].has(TerminalCell::dim));
    EXPECT_TRUE(cells[13].has(TerminalCell::dim) && cells[13].has(TerminalCell::bold));
    EXPECT_FALSE(cells[14].has(TerminalCell::dim) || cells[14].has(TerminalCell::bold)) << "22 ends both";

    const QImage image = view->grab().toImage();
    const QSizeF cell = view->cellSize();
    // The darkest ink in a run of cells, and how many of its pixels have a hue.
    const auto ink = [&](int first, int count) {
        int darkest = 255;
        int coloured = 0;
        for (int y = 0; y < int(cell.height()); ++y)
            for (int x = int(first * cell.width()); x < int((first + count) * cell.width()); ++x) {
                // The loops count in logical pixels, while the grabbed image is in device pixels,
                // so each point is scaled.
                const QColor pixel = image.pixelColor(QPoint(x, y) * image.devicePixelRatio());
                darkest = std::min(darkest, qGray(pixel.rgb()));
                // Grey edges of letters have no saturation, and in very dark pixels it means
                // little, so neither counts as coloured.
                if (pixel.hsvSaturation() > 120 && pixel.value() > 80)
                    ++coloured;
            }
        return std::pair {darkest, coloured};
    };
    const auto [normal, normalHue] = ink(0, 4);
    const auto [faint, faintHue] = ink(5, 4);
    const int emojiHue = ink(10, 2).second;
    EXPECT_LT(normal, 40);
    // If normal ink is 0, the faint ink must lie between 61 and 199, clearly apart from both black
    // and the white background.
    EXPECT_GT(faint, normal + 60) << "faint ink " << faint << ", normal " << normal;
    EXPECT_LT(faint, 200) << "faint text still shows";
    // Black text on white must leave greys alone, so that the coloured pixels counted for the
    // rocket can come only from its own picture.
    EXPECT_EQ(normalHue + faintHue, 0);
    EXPECT_GT(emojiHue, 20) << "the rocket has its colours";
    image.save(QStringLiteral(MIROVANTI_BINARY_DIR "/pictures/terminal-faint-emoji.png"));
}

// A letter's combining marks are drawn within its cell: on a one-row screen
// the ink the marks add to the letter lies inside the first cell, whether
// the font has the letter composed or not.
TEST(TerminalViewMarks, MarksAreDrawnWithinTheirLettersCell)
{
    TerminalView view;
    view.setTerminalFont(QFont(QStringLiteral("DejaVu Sans Mono"), 14));
    view.setForegroundColor(Qt::black);
    view.setBackgroundColor(Qt::white);
    const QSizeF cell = view.cellSize();
    // One row high, so a changed pixel needs to be judged by its column only.
    view.resize(int(cell.width() * 8), int(cell.height()));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_EQ(view.screen().rows(), 1);
    const auto picture = [&](const QByteArray& text) {
        // Hides the cursor, clears the screen and goes to the top left, so that two pictures
        // differ only by the text given.
        view.session().screen().feed("\x1b[?25l\x1b[2J\x1b[H" + text);
        // One fixed format, so that pixel values can be compared directly.
        return view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    // Unicode has composed characters for e with acute and a with ring, but none for q with acute;
    // the last case puts two marks on one letter.
    for (const char* marked : {"e\xcc\x81", "a\xcc\x8a", "q\xcc\x81", "e\xcc\x81\xcc\xa3"}) {
        // The letters are ASCII, so the first byte alone is the letter without its marks.
        const QImage letter = picture(QByteArray(marked, 1));
        const QImage withMarks = picture(marked);
        ASSERT_EQ(letter.size(), withMarks.size());
        int inside = 0;
        int outside = 0;
        for (int y = 0; y < letter.height(); ++y) {
            for (int x = 0; x < letter.width(); ++x) {
                if (letter.pixel(x, y) == withMarks.pixel(x, y))
                    continue;
                // A cell of 8.43 pixels is taken as 9, so columns 0 to 8 are inside: the pixel
                // shared with the next cell still belongs to the letter.
                ++(x < std::ceil(cell.width()) ? inside : outside);
            }
        }
        // Without this, marks that were not drawn at all would pass the check for ink outside the
        // cell.
        EXPECT_GT(inside, 0) << marked;
        EXPECT_EQ(outside, 0) << marked;
    }
}
