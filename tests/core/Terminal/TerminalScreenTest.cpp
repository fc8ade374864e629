#include "core/Terminal/TerminalScreen.h"
#include "tests/support/TerminalScreenChecks.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <random>

using namespace mirovanti;

namespace {

// The text of a screen row with its trailing blanks left out.
QString rowText(const TerminalScreen& screen, int row)
{
    return TerminalScreen::lineText(screen.screenLine(row)).trimmed();
}

// Collects what the screen sends to the program.
struct SentBytes {
    QByteArray bytes;
    void attach(TerminalScreen& screen)
    {
        screen.setCallbacks({.output = [this](QByteArrayView sent) { bytes.append(sent.data(), sent.size()); }});
    }
};

} // namespace

TEST(TerminalScreen, ColoursAndStylesReachTheCells)
{
    TerminalScreen screen(5, 20);
    screen.feed("\x1b[31mR\x1b[1;42mG\x1b[0m\x1b[38;5;200mX\x1b[38;2;1;2;3;44mY\x1b[0;7;4mZ");
    const auto& cells = screen.screenLine(0).cells;
    EXPECT_EQ(cells[0].character, U'R');
    EXPECT_EQ(cells[0].foreground, TerminalColor::indexed(1));
    EXPECT_EQ(cells[0].background, TerminalColor {});
    EXPECT_EQ(cells[1].foreground, TerminalColor::indexed(1));
    EXPECT_EQ(cells[1].background, TerminalColor::indexed(2));
    EXPECT_TRUE(cells[1].has(TerminalCell::bold));
    EXPECT_EQ(cells[2].foreground, TerminalColor::indexed(200));
    EXPECT_FALSE(cells[2].has(TerminalCell::bold));
    EXPECT_EQ(cells[3].foreground, TerminalColor::rgb(1, 2, 3));
    EXPECT_EQ(cells[3].background, TerminalColor::indexed(4));
    EXPECT_TRUE(cells[4].has(TerminalCell::reverse));
    EXPECT_TRUE(cells[4].has(TerminalCell::underline));
    EXPECT_EQ(cells[4].foreground, TerminalColor {});
}

// A part after a colon belongs to the number before it: after a colour's
// last number it goes with the colour and is never a rendition of its own.
TEST(TerminalScreen, PartsAfterAColoursLastNumberAreSkippedWithIt)
{
    TerminalScreen screen(2, 20);
    screen.feed("\x1b[1;38;5;3:0mA\x1b[48;2;1;2;3:7mB");
    const auto& cells = screen.screenLine(0).cells;
    EXPECT_EQ(cells[0].foreground, TerminalColor::indexed(3));
    EXPECT_TRUE(cells[0].has(TerminalCell::bold));
    EXPECT_EQ(cells[1].foreground, TerminalColor::indexed(3));
    EXPECT_EQ(cells[1].background, TerminalColor::rgb(1, 2, 3));
    EXPECT_FALSE(cells[1].has(TerminalCell::reverse));
}

// Printable runs are scanned in blocks: a control byte, an escape or a
// non-ASCII byte ends the run wherever it falls, also at a block's edges.
TEST(TerminalScreen, ARunEndsAtTheFirstByteThatIsNotPrintableWherever)
{
    const QByteArray stoppers[] = {"\n", "\x1b[31m", "\xc3\xa9", "\x7f"};
    for (const QByteArray& stopper : stoppers) {
        for (int at : {0, 1, 14, 15, 16, 17, 31, 32, 33, 47}) {
            TerminalScreen screen(3, 80);
            screen.feed(QByteArray(at, 'a') + stopper + "b");
            const QString expected = stopper == "\n" ? QString(at, u'a')
                : stopper == "\xc3\xa9"             ? QString(at, u'a') + u'\u00e9' + u'b'
                                                     : QString(at, u'a') + u'b';
            EXPECT_EQ(rowText(screen, 0), expected) << stopper.toHex().constData() << " at " << at;
            if (stopper == "\x1b[31m")
                EXPECT_EQ(screen.screenLine(0).cells[size_t(at)].foreground, TerminalColor::indexed(1)) << at;
        }
    }
}

// G0 to G3 are designated with ( ) * + (a set we do not know changes
// nothing), locked in with SI, SO, LS2 and LS3; SS2 and SS3 take one
// character from G2 or G3.
TEST(TerminalScreen, CharacterSetsAreDesignatedAndShiftedIn)
{
    const struct {
        const char* bytes;
        const char16_t* row;
    } cases[] = {
        {"\x1b(0q\x1b(Bq", u"─q"},
        {"\x1b)0q\x0eq\x0fq", u"q─q"},
        {"\x1b*0q\x1bnq\x0fq", u"q─q"},
        {"\x1b+0\x1boq\x1b(0\x1bnq", u"─q"},
        {"\x1b*0\x1bNqq\x1b+A\x1bO##", u"─q£#"},
        {"x\x1b*0\x1bN\x1b[Cqq", u"x ─q"},
        {"\x1b*0\x1bn\x1b" "cq", u"q"},
        {"\x1b(0\x1b(dq\x1b(Bq", u"─q"},
    };
    for (const auto& each : cases) {
        TerminalScreen screen(2, 10);
        screen.feed(each.bytes);
        EXPECT_EQ(rowText(screen, 0), QString::fromUtf16(each.row)) << QByteArray(each.bytes).toPercentEncoding().constData();
    }
}

TEST(TerminalScreen, CursorMovementAndErasingPlaceTheText)
{
    TerminalScreen screen(5, 20);
    screen.feed("abcdef\x1b[3;5Hxy\x1b[1;3H\x1b[K\x1b[2;1H\x1b[2Cz\x1b[A\x1b[Dq");
    EXPECT_EQ(rowText(screen, 0), QStringLiteral("abq"));
    EXPECT_EQ(rowText(screen, 1), QStringLiteral("z"));
    EXPECT_EQ(TerminalScreen::lineText(screen.screenLine(1)).left(3), QStringLiteral("  z"));
    EXPECT_EQ(TerminalScreen::lineText(screen.screenLine(2)).left(6), QStringLiteral("    xy"));
    EXPECT_EQ(screen.cursor().row, 0);
    EXPECT_EQ(screen.cursor().column, 3);
}

TEST(TerminalScreen, ErasingWithAColouredPenFillsWithThatBackground)
{
    TerminalScreen screen(3, 6);
    screen.feed("\x1b[44m\x1b[2J");
    for (const TerminalCell& cell : screen.screenLine(2).cells)
        EXPECT_EQ(cell.background, TerminalColor::indexed(4));
    // So is the alternate screen cleared on the way in.
    for (const QByteArray mode : {"1049", "1047"}) {
        TerminalScreen alternate(3, 6);
        alternate.feed("\x1b[46m\x1b[?" + mode + "h");
        for (const TerminalCell& cell : alternate.screenLine(1).cells)
            EXPECT_EQ(cell.background, TerminalColor::indexed(6)) << mode.toStdString();
    }
}

TEST(TerminalScreen, TitleSequencesSetTheTitleOnceEachChange)
{
    TerminalScreen screen(5, 20);
    QStringList titles;
    screen.setCallbacks({.titleChanged = [&](const QString& title) { titles << title; }});
    const QString longTitle(300, QLatin1Char('t'));
    screen.feed("\x1b]0;first\x07\x1b]2;first\x07\x1b]2;caf\xc3\xa9\x1b\\");
    screen.feed(QByteArray("\x1b]2;") + longTitle.toUtf8() + "\x07");
    EXPECT_EQ(titles, (QStringList {QStringLiteral("first"), QStringLiteral("café"), longTitle}));
    EXPECT_EQ(screen.title(), longTitle);
}

TEST(TerminalScreen, DirectoryReportsAreReadAsLocalPaths)
{
    TerminalScreen screen(5, 20);
    QStringList folders;
    screen.setCallbacks({.directoryChanged = [&](const QString& path) { folders << path; }});
    screen.feed("\x1b]7;file://box/tmp/my%20folder\x07\x1b]7;http://box/ignored\x07\x1b]7;file:///srv\x1b\\");
    EXPECT_EQ(folders, (QStringList {QStringLiteral("/tmp/my folder"), QStringLiteral("/srv")}));
}

TEST(TerminalScreen, LinesScrolledOffTheTopAreKeptOldestFirst)
{
    TerminalScreen screen(3, 10);
    for (int n = 1; n <= 7; ++n)
        screen.feed(QStringLiteral("line %1\r\n").arg(n).toUtf8());
    // Six line feeds on a three-row screen: the last row is the empty prompt line.
    ASSERT_EQ(screen.historyCount(), 5);
    EXPECT_EQ(TerminalScreen::lineText(screen.line(0)), QStringLiteral("line 1"));
    EXPECT_EQ(rowText(screen, 0), QStringLiteral("line 6"));
    EXPECT_EQ(screen.text(), QStringLiteral("line 1\nline 2\nline 3\nline 4\nline 5\nline 6\nline 7\n"));
    EXPECT_EQ(screen.takeDamage().scrolledIntoHistory, 5);
}

TEST(TerminalScreen, AFullScrollbackDropsItsOldestLines)
{
    TerminalScreen screen(2, 10, 3);
    for (int n = 1; n <= 10; ++n)
        screen.feed(QStringLiteral("%1\r\n").arg(n).toUtf8());
    ASSERT_EQ(screen.historyCount(), 3);
    EXPECT_EQ(screen.droppedLines(), 6);
    EXPECT_EQ(TerminalScreen::lineText(screen.line(0)), QStringLiteral("7"));
}

// The scrollback keeps lines compact and gives back the same cells: styles,
// colours, wide characters, combining marks and never-written cells, on the
// way into the scrollback and back onto a screen that grows.
TEST(TerminalScreen, LinesComeBackFromTheScrollbackCellForCell)
{
    struct Case {
        int columns;
        QByteArray bytes;
    };
    // Lines longer than 32 cells are stored a stretch of plain cells at a
    // time, and go on from where the plain start stops.
    const QByteArray plainStart(40, 'p');
    const Case cases[] = {
        {20, "plain text"},
        {20, "\x1b[1;31mred\x1b[0m \x1b[38;5;200;48;2;1;2;3mtrue\x1b[4:3m curly\x1b[m"},
        {20, "\xe6\x97\xa5\xe6\x9c\xac x \x1b[7m\xe8\xaa\x9e\x1b[m!"},
        {20, "e\xcc\x81 \xf0\x9f\x98\x80 a\x1b[5Cb"},
        {20, "\x1b[44m\x1b[Kblue to the margin\x1b[m"},
        {20, "wraps at the right margin into the next line"},
        {80, plainStart + "\x1b[31mred\x1b[m plain again"},
        {80, plainStart + "e\xcc\x81 caf\xc3\xa9 \xe6\x97\xa5x"},
        {80, plainStart.left(33) + "\xe6\x97\xa5\xe6\x9c\xac\x1b[1m bold"},
        {80, "\x1b[32m" + plainStart + plainStart.left(7) + "\x1b[m" + "y"},
        {80, plainStart.left(32) + "\x1b[31mred from the stretch's end"},
    };
    for (const auto& [columns, bytes] : cases) {
        TerminalScreen screen(3, columns);
        screen.feed(bytes);
        std::vector<TerminalLine> shown;
        for (int row = 0; row < 3; ++row)
            shown.push_back(screen.screenLine(row));
        screen.feed("\r\n\r\n\r\n\r\n\r\n");
        ASSERT_GE(screen.historyCount(), 3) << bytes.toStdString();
        for (int index = 0; index < 2; ++index) {
            const TerminalLine line = screen.line(index);
            EXPECT_EQ(line.continued, shown[size_t(index)].continued) << bytes.toStdString();
            for (int column = 0; column < columns; ++column) {
                const TerminalCell stored = column < int(line.cells.size()) ? line.cells[size_t(column)] : TerminalCell {};
                const TerminalCell& was = shown[size_t(index)].cells[size_t(column)];
                // Blanks after the last visible cell are left off.
                if (column >= int(line.cells.size()))
                    EXPECT_TRUE(was.character == 0 || was.character == U' ') << bytes.toStdString() << " at " << column;
                else
                    EXPECT_EQ(stored, was) << bytes.toStdString() << " at " << column;
            }
        }
        // Growing by three rows brings the three newest lines back.
        const TerminalLine returning = screen.line(screen.historyCount() - 3);
        screen.resize(6, columns);
        EXPECT_EQ(TerminalScreen::lineText(screen.screenLine(0)).trimmed(), TerminalScreen::lineText(returning).trimmed());
        EXPECT_EQ(screen.screenLine(0).cells.size(), size_t(columns));
    }
}

TEST(TerminalScreen, AScrollRegionBelowTheTopKeepsNothing)
{
    TerminalScreen screen(4, 10);
    screen.feed("top\x1b[2;4r\x1b[4;1Ha\nb\nc\n");
    EXPECT_EQ(screen.historyCount(), 0);
    EXPECT_EQ(rowText(screen, 0), QStringLiteral("top"));
    EXPECT_EQ(rowText(screen, 1), QStringLiteral("b"));
    EXPECT_EQ(rowText(screen, 2), QStringLiteral("c"));
}

TEST(TerminalScreen, TheAlternateScreenHidesAndRestoresThePrimaryOne)
{
    TerminalScreen screen(3, 10);
    screen.feed("1\r\n2\r\n3\r\n4\r\nshell");
    ASSERT_EQ(screen.historyCount(), 2);
    screen.feed("\x1b[?1049h\x1b[Hfull");
    EXPECT_TRUE(screen.alternateScreen());
    EXPECT_EQ(screen.historyCount(), 0);
    EXPECT_EQ(screen.text(), QStringLiteral("full\n\n"));
    screen.feed("\x1b[?1049l");
    EXPECT_FALSE(screen.alternateScreen());
    EXPECT_EQ(screen.text(), QStringLiteral("1\n2\n3\n4\nshell"));
}

TEST(TerminalScreen, TextThatWrapsAtTheMarginIsOneLine)
{
    TerminalScreen screen(4, 10);
    screen.feed("https://example.com/a/very/long/path\r\nnext");
    ASSERT_EQ(screen.lineCount(), 5);
    EXPECT_FALSE(screen.line(0).continued);
    EXPECT_TRUE(screen.line(1).continued);
    EXPECT_TRUE(screen.line(3).continued);
    EXPECT_FALSE(screen.line(4).continued);
    EXPECT_EQ(screen.text(), QStringLiteral("https://example.com/a/very/long/path\nnext"));
}

TEST(TerminalScreen, AWrapSplitAcrossReadsAndColourChangesIsStillOneLine)
{
    TerminalScreen screen(3, 5);
    screen.feed("abcde");
    screen.feed("\x1b[31m");
    screen.feed("fg\x1b[0m");
    EXPECT_TRUE(screen.line(1).continued);
    EXPECT_EQ(screen.text(), QStringLiteral("abcdefg\n"));
}

TEST(TerminalScreen, AFullRowFollowedByANewLineIsTwoLines)
{
    TerminalScreen screen(3, 5);
    screen.feed("abcde\r\nfg");
    EXPECT_FALSE(screen.line(1).continued);
    EXPECT_EQ(screen.text(), QStringLiteral("abcde\nfg\n"));
}

TEST(TerminalScreen, WideCharactersTakeTwoColumnsAndBreakWhenHalfOverwritten)
{
    TerminalScreen screen(2, 10);
    screen.feed("\xe6\x97\xa5\xe6\x9c\xac!");
    const auto& cells = screen.screenLine(0).cells;
    EXPECT_TRUE(cells[0].has(TerminalCell::wide));
    EXPECT_TRUE(cells[1].has(TerminalCell::wideTail));
    EXPECT_EQ(cells[4].character, U'!');
    EXPECT_EQ(rowText(screen, 0), QStringLiteral("日本!"));
    screen.feed("\x1b[1;2Hx");
    EXPECT_EQ(rowText(screen, 0), QStringLiteral("x本!"));
    EXPECT_EQ(screen.screenLine(0).cells[0].character, U'\0');
}

// Blanks inserted at a wide character's right half (ICH, or text in insert
// mode) break the character: both halves go, and no right half moves on
// alone to stand beside the blanks.
TEST(TerminalScreen, InsertingAtAWideCharactersRightHalfBlanksBothHalves)
{
    for (const QByteArray& insert : {QByteArray("\x1b[2@"), QByteArray("\x1b[4h\xe6\x9c\xac\x1b[4l")}) {
        TerminalScreen screen(2, 10);
        screen.feed("\xe6\x97\xa5x\x1b[1;2H" + insert);
        const auto& cells = screen.screenLine(0).cells;
        for (int column = 0; column < 10; ++column) {
            const bool tail = cells[size_t(column)].has(TerminalCell::wideTail);
            EXPECT_EQ(tail, column > 0 && cells[size_t(column) - 1].has(TerminalCell::wide))
                << insert.toStdString() << " at " << column;
        }
        EXPECT_EQ(rowText(screen, 0), insert.startsWith("\x1b[2@") ? QStringLiteral("x") : QStringLiteral("本 x"))
            << insert.toStdString();
        EXPECT_EQ(test::terminalScreenFault(screen), "") << insert.toStdString();
    }
}

// An erase that takes one half of a wide character takes the other with
// it, selective erases (DECSEL, DECSED) too, which leave a protected
// character whole.
TEST(TerminalScreen, AnEraseOfHalfAWideCharacterTakesBothHalvesUnlessItIsProtected)
{
    const struct {
        QByteArray bytes;
        QString row;
    } cases[] = {
        {"ab\xe6\x97\xa5" "cd\x1b[1;3H\x1b[1K", QStringLiteral("cd")},
        {"ab\xe6\x97\xa5" "cd\x1b[1;3H\x1b[?1K", QStringLiteral("cd")},
        {"ab\xe6\x97\xa5" "cd\x1b[1;4H\x1b[?K", QStringLiteral("ab")},
        {"ab\xe6\x97\xa5" "cd\x1b[1;3H\x1b[?1J", QStringLiteral("cd")},
        {"\x1b[1\"q\xe6\x97\xa5\x1b[0\"q" "cd\x1b[1;2H\x1b[?K", QStringLiteral("日")},
        {"ab\x1b[1\"q\xe6\x97\xa5\x1b[0\"q" "cd\x1b[1;3H\x1b[?1K", QStringLiteral("日cd")},
    };
    for (const auto& each : cases) {
        TerminalScreen screen(2, 10);
        screen.feed(each.bytes);
        const auto& cells = screen.screenLine(0).cells;
        for (int column = 0; column < 10; ++column) {
            const bool tail = cells[size_t(column)].has(TerminalCell::wideTail);
            EXPECT_EQ(tail, column > 0 && cells[size_t(column) - 1].has(TerminalCell::wide))
                << each.bytes.toStdString() << " at " << column;
        }
        EXPECT_EQ(rowText(screen, 0), each.row) << each.bytes.toStdString();
        EXPECT_EQ(test::terminalScreenFault(screen), "") << each.bytes.toStdString();
    }
}

TEST(TerminalScreen, ACombiningMarkStaysWithItsLetter)
{
    TerminalScreen screen(2, 10);
    screen.feed("e\xcc\x81x");
    EXPECT_EQ(rowText(screen, 0), QStringLiteral("e\u0301x"));
    EXPECT_EQ(screen.screenLine(0).cells[1].character, U'x');
}

// Text read in one go takes the run paths (ASCII runs inside UTF-8 text as
// bytes, cells written in groups, a line's plain start kept); fed a byte at
// a time, every character goes alone and UTF-8 is split across feeds. Both
// leave the same cells, cursor and scrollback, at the edges of the runs.
TEST(TerminalScreen, TextReadInOneGoLeavesWhatItLeavesReadAByteAtATime)
{
    const QByteArray cases[] = {
        "abcdefghijklmnopqrstuvwxyz0123456789",                       // runs crossing the right margin
        "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac x\xe6\x97\xa5",             // wide characters after ASCII
        "12345678\xe6\x97\xa5" "123456789\xe6\x97\xa5",                   // a wide one at the margin, one past it
        "abc\xcc\x81 de\xcc\x81\xcc\x82 \xce\xbb\xcc\x81",                // combining marks after runs
        "\x1b[31mred\x1b[m plain words \rOVER\x1b[1mbold",               // the plain start overwritten in other styles
        "plain line\x1b[4D\x1b[2@x\x1b[3P\x1b[1;2H\x1b[1K",               // inserted, deleted and erased inside it
        "0123456789abcdef\x1b[1;5H\xe6\x97\xa5z",                        // a wide character into it
        "\x1b[?7labcdefghijklmnop\x1b[?7h",                               // no autowrap: the last column kept
        "\x1b[4hins\x1b[4l",                                              // insert mode
        "ab\x1b#8cd",                                                     // the alignment pattern
    };
    for (const QByteArray& bytes : cases) {
        TerminalScreen whole(3, 10);
        TerminalScreen bytewise(3, 10);
        const QByteArray stream = bytes + "\r\nnext\r\n\r\n\r\n";
        for (qsizetype offset = 0; offset < stream.size(); ++offset) {
            // The case itself, then the lines that push it into the scrollback.
            if (offset == 0 || offset == bytes.size())
                whole.feed(offset == 0 ? bytes : stream.sliced(offset));
            bytewise.feed(stream.sliced(offset, 1));
            ASSERT_EQ(test::terminalScreenFault(bytewise), "") << bytes.toStdString() << " at byte " << offset;
            if (offset == bytes.size() - 1 || offset == stream.size() - 1)
                ASSERT_EQ(test::terminalScreenFault(whole), "") << bytes.toStdString() << " at byte " << offset;
        }
        EXPECT_EQ(whole.cursor().row, bytewise.cursor().row) << bytes.toStdString();
        EXPECT_EQ(whole.cursor().column, bytewise.cursor().column) << bytes.toStdString();
        ASSERT_EQ(whole.lineCount(), bytewise.lineCount()) << bytes.toStdString();
        for (int index = 0; index < whole.lineCount(); ++index) {
            const TerminalLine one = whole.line(index);
            const TerminalLine other = bytewise.line(index);
            EXPECT_EQ(one.continued, other.continued) << bytes.toStdString() << " line " << index;
            EXPECT_EQ(one.cells, other.cells) << bytes.toStdString() << " line " << index;
        }
    }
}

TEST(TerminalScreen, ShrinkingKeepsTheCursorRowAndGrowingBringsLinesBack)
{
    TerminalScreen screen(5, 10);
    screen.feed("a\r\nb\r\nc\r\nd\r\ne");
    screen.resize(2, 10);
    EXPECT_EQ(screen.historyCount(), 3);
    EXPECT_EQ(rowText(screen, 0), QStringLiteral("d"));
    EXPECT_EQ(rowText(screen, 1), QStringLiteral("e"));
    EXPECT_EQ(screen.cursor().row, 1);
    screen.resize(4, 6);
    EXPECT_EQ(screen.historyCount(), 1);
    EXPECT_EQ(rowText(screen, 0), QStringLiteral("b"));
    EXPECT_EQ(rowText(screen, 3), QStringLiteral("e"));
    EXPECT_EQ(screen.cursor().row, 3);
    screen.feed("!");
    EXPECT_EQ(rowText(screen, 3), QStringLiteral("e!"));
    EXPECT_EQ(int(screen.screenLine(0).cells.size()), 6);
}

TEST(TerminalScreen, DamageNamesTheRowsThatChanged)
{
    TerminalScreen screen(6, 10);
    screen.takeDamage();
    screen.feed("\x1b[4;2Hxyz");
    TerminalDamage damage = screen.takeDamage();
    EXPECT_EQ(damage.firstRow, 3);
    EXPECT_EQ(damage.endRow, 4);
    EXPECT_FALSE(damage.everything);
    EXPECT_TRUE(screen.takeDamage().isEmpty());
    screen.feed("\x1b[?1049h");
    EXPECT_TRUE(screen.takeDamage().everything);
}

TEST(TerminalScreen, ResetClearsScreensScrollbackAndTitle)
{
    TerminalScreen screen(2, 10);
    screen.feed("\x1b]2;t\x07" "1\r\n2\r\n3\x1b[31m");
    screen.reset();
    EXPECT_EQ(screen.historyCount(), 0);
    EXPECT_EQ(screen.text(), QStringLiteral("\n"));
    EXPECT_TRUE(screen.title().isEmpty());
    screen.feed("x");
    EXPECT_EQ(screen.screenLine(0).cells[0].foreground, TerminalColor {});
}

TEST(TerminalScreen, ControlLettersAreSentAsTheirControlBytes)
{
    TerminalScreen screen(2, 10);
    SentBytes sent;
    sent.attach(screen);
    const std::vector<std::pair<std::pair<char32_t, int>, QByteArray>> cases = {
        {{U'c', TerminalScreen::control}, "\x03"},
        {{U'C', TerminalScreen::control | TerminalScreen::shift}, "\x03"},
        {{U'i', TerminalScreen::control}, "\t"},
        {{U'[', TerminalScreen::control}, "\x1b"},
        {{U' ', TerminalScreen::control}, QByteArray(1, '\0')},
        {{U'x', TerminalScreen::control | TerminalScreen::alt}, "\x1b\x18"},
        {{U'b', TerminalScreen::alt}, "\x1b" "b"},
        {{U'é', TerminalScreen::noModifier}, "\xc3\xa9"},
    };
    for (const auto& [input, expected] : cases) {
        sent.bytes.clear();
        screen.sendCharacter(input.first, input.second);
        EXPECT_EQ(sent.bytes, expected) << int(input.first);
    }
}

TEST(TerminalScreen, CursorKeysFollowTheApplicationCursorMode)
{
    TerminalScreen screen(2, 10);
    SentBytes sent;
    sent.attach(screen);
    screen.sendKey(TerminalScreen::Key::up);
    screen.sendKey(TerminalScreen::Key::enter);
    screen.sendKey(TerminalScreen::Key::left, TerminalScreen::control);
    EXPECT_EQ(sent.bytes, QByteArray("\x1b[A\r\x1b[1;5D"));
    sent.bytes.clear();
    screen.feed("\x1b[?1h");
    screen.sendKey(TerminalScreen::Key::up);
    EXPECT_EQ(sent.bytes, QByteArray("\x1bOA"));
}

TEST(TerminalScreen, PastesAreBracketedOnlyWhenTheProgramAskedAndCannotEndTheBracketEarly)
{
    TerminalScreen screen(2, 10);
    SentBytes sent;
    sent.attach(screen);
    screen.paste(QStringLiteral("ls\nrm -rf x\r\n"));
    EXPECT_EQ(sent.bytes, QByteArray("ls\rrm -rf x\r"));
    sent.bytes.clear();
    screen.feed("\x1b[?2004h");
    screen.paste(QStringLiteral("echo a\x1b[201~\nrm -rf x\n"));
    EXPECT_EQ(sent.bytes, QByteArray("\x1b[200~echo a\rrm -rf x\r\x1b[201~"));
    sent.bytes.clear();
    screen.feed("\x1b[?2004l");
    screen.paste(QStringLiteral("b"));
    EXPECT_EQ(sent.bytes, QByteArray("b"));
}

TEST(TerminalScreen, ProgramQueriesAreAnswered)
{
    TerminalScreen screen(5, 20);
    SentBytes sent;
    sent.attach(screen);
    screen.feed("\x1b[3;7H\x1b[6n");
    EXPECT_EQ(sent.bytes, QByteArray("\x1b[3;7R"));
}

// Arbitrary output, sequences cut anywhere and resizes in between never
// leave the screen inconsistent.
TEST(TerminalScreen, ArbitraryOutputAndResizesKeepTheScreenWhole)
{
    std::mt19937 random(20261216);
    const QByteArray pieces[] = {"\x1b[", "\x1b]", "\x1b[?1049h", "\x1b[?1049l", "\x1b[2;5r", "\x1b[L", "\x1b[5M",
                                 "\x1b[3@", "\x1b[7P", "\xe6\x97\xa5", "\xcc\x81", "\r\n", "\t", "\x1b[41m", "\x07",
                                 "\x1b[99;99H", "\x1b[S", "\x1b[T", "\x1b#8", "\x1b[?6h", "\x1b[4h",
                                 "plain words ", "\r", "\x1b[m", "\x1b[1K", "\x1b[2Cxy", "e\xcc\x81", "\x1b[?7l"};
    TerminalScreen screen(6, 12, 50);
    for (int round = 0; round < 4000; ++round) {
        QByteArray chunk;
        for (int n = int(random() % 8); n >= 0; --n) {
            if (random() % 3 == 0)
                chunk += pieces[random() % std::size(pieces)];
            else
                chunk += char(random() % 256);
            if (random() % 4 == 0)
                chunk += QByteArray::number(int(random() % 120));
        }
        screen.feed(chunk);
        if (round % 97 == 0)
            screen.resize(1 + int(random() % 20), 1 + int(random() % 40));
        ASSERT_EQ(test::terminalScreenFault(screen), "") << "round " << round;
    }
    // A narrower width lays the scrollback out as more lines, kept within room.
    EXPECT_LE(screen.historyCount(), 4 * 50);
    screen.text();
}

// Byte strings and resizes, and the cells and text they leave: a resize lays
// the primary screen's lines out again (the scrollback with them), so at
// every width the text is what was printed, and keeps the cursor on its
// character, which a letter printed at the end overwrites, and a line editor
// writing its line again after each width change shows it once; cursor save and
// restore keep the character sets, each screen its own, and not the cursor's
// look; a letter keeps two marks; concealed text is hidden text; DEC
// graphics show 0x5f blank; DA3 is answered.
TEST(TerminalScreen, BytesAndResizesLeaveTheseCells)
{
    const QByteArray digits = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN"; // 50
    const QByteArray wide = QByteArray("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e").repeated(4); // 12 wide characters
    struct Case {
        const char* what;
        int rows;
        int columns;
        QByteArray bytes;
        std::vector<std::pair<int, int>> resizes = {};
        QString text = {}; // text() after the bytes and after each resize; empty: not looked at
        QByteArray after = {};
        QString textAfter = {};
        int row = -1; // a cell looked at, on the active screen
        int column = 0;
        QString cell = {}; // its character with its marks
        uint16_t attributes = 0;
        QByteArray answer = {};
        bool cursorVisible = true;
        int scrollback = TerminalScreen::defaultScrollbackLimit;
        std::vector<QByteArray> redraws = {}; // what the program writes after each resize
    };
    const QString printed = QString::fromLatin1(digits);
    const QString prompt = printed + QStringLiteral("\n$");
    const QString wideText = QString::fromUtf8(wide);
    const QString scrolled = QStringLiteral("one\ntwo\n") + printed + QStringLiteral("\nthree\nfour");
    // Seven lines of a row each fill a scrollback of seven; at a fifth of the
    // width they are 35 rows, more than its room of 28.
    QByteArray sevenLines;
    QString lastFive;
    for (char letter = 'a'; letter < 'h'; ++letter) {
        sevenLines += QByteArray(10, letter) + "\r\n";
        if (letter >= 'c')
            lastFive += QString(10, QLatin1Char(letter)) + u'\n';
    }
    const QString belowCursor = QStringLiteral("top\n") + printed.first(10) + u'\n' + printed.mid(10, 10);
    const QString marginSpace = QStringLiteral("abcdefghi \u65e5\nx\ny");
    // 33 lines of 96 characters, B01 to B33, on a screen of 35 rows.
    QByteArray numbered;
    QString numberedHere;
    for (int number = 1; number <= 33; ++number) {
        const QByteArray line = "B" + QByteArray::number(number).rightJustified(2, '0') + digits.repeated(2).first(93);
        numbered += line + "\r\n";
        numberedHere += (number == 1 ? QStringLiteral("HERE") + QString::fromLatin1(line.mid(4)) : u'\n' + QString::fromLatin1(line));
    }
    // Forty lines of 80 characters into a scrollback of 20 at 5 rows: lines 17 to 40 are kept.
    QByteArray eighty;
    QString eightyKept;
    for (int number = 1; number <= 40; ++number) {
        const QByteArray line = "L" + QByteArray::number(number).rightJustified(2, '0') + digits.repeated(2).first(77);
        eighty += line + "\r\n";
        if (number >= 17)
            eightyKept += QString::fromLatin1(line) + (number < 40 ? QStringLiteral("\n") : QString());
    }
    // The 150 characters' second row is the screen's top one.
    const QByteArray split = "first\r\n" + digits.repeated(3) + "\r\na\r\nb";
    const QString splitText = QStringLiteral("first\n") + printed.repeated(3) + QStringLiteral("\na\nb");
    const QByteArray emoji = QByteArray("\xf0\x9f\x98\x80\xf0\x9f\x8e\x89").repeated(3);
    // Readline's line "$ echo 0123456789abcdef+@" with the cursor on its "b";
    // after a width change it clears the rows it had the line on, from its
    // last up to its first, and writes the line there again.
    const QByteArray edited = "$ echo 0123456789abcdef+@";
    const QByteArray redrawn = "\r" + edited;
    const QByteArray redrawnAt15 = "\r\r\n\r\x1b[K\r\x1b[A\x1b[K" + redrawn + "\r" + QByteArray("\x1b[C").repeated(3);
    const QByteArray redrawnAt20 = "\r\x1b[K\r\x1b[A\x1b[K" + redrawn + "\x1b[A" + QByteArray("\x1b[C").repeated(13);
    const QByteArray cursorOnB = "\b\b\b\b\r\x1b[A" + QByteArray("\x1b[C").repeated(19) + "\b";
    // At 12 columns the line is three rows, the cursor on the second; at 15,
    // from there, two.
    const QByteArray redrawnAt12 = "\r\r\n\r\x1b[K\r\x1b[A\x1b[K" + redrawn + "\x1b[A" + QByteArray("\x1b[C").repeated(5);
    const QByteArray redrawnAt15From12 = "\r\r\n\r\x1b[K\r\x1b[A\x1b[K\r\x1b[A\x1b[K" + redrawn + "\r" + QByteArray("\x1b[C").repeated(3);
    // Below a line of output: at 8 columns the line is four rows, the cursor
    // on the third; widened from there, readline climbs three.
    const QByteArray redrawnAt8 = "\r\r\n\r\x1b[K\r\x1b[A\x1b[K" + redrawn + "\x1b[A\x1b[C";
    const QByteArray redrawnAt20From8 =
        "\r\r\n\r\x1b[K" + QByteArray("\r\x1b[A\x1b[K").repeated(3) + redrawn + "\x1b[A" + QByteArray("\x1b[C").repeated(13);
    // A line of seven rows at 8 columns, on a screen of four, the cursor on its
    // last character; widened, readline climbs six, the first two with no clear between.
    const QByteArray longEdited = "$ echo 0123456789abcdefghijklmnopqrstuvwxyzABCDEFG";
    const QByteArray longAt8 = "\r\x1b[K" + QByteArray("\r\x1b[A\x1b[K").repeated(2) + "\r" + longEdited + "\b";
    const QByteArray longAt20 = "\r\x1b[K\r\x1b[K\r\x1b[A\x1b[A\x1b[K" + QByteArray("\r\x1b[A\x1b[K").repeated(4) + "\r" + longEdited + "\b";
    const QString wideLines = wideText + u'\n' + QString::fromUtf8(emoji);
    const Case cases[] = {
        {"narrower and back", 5, 20, digits + "\r\n$ ", {{5, 7}, {5, 13}, {5, 20}}, prompt, "x", printed + "\n$ x"},
        {"one column, then wider", 4, 20, digits + "\r\n$ ", {{4, 1}, {4, 33}}, prompt, "x", printed + "\n$ x"},
        {"a height change with it", 4, 20, digits + "\r\n$ ", {{9, 6}, {2, 40}, {4, 20}}, prompt, "x",
         printed + "\n$ x"},
        {"the cursor inside the line", 5, 20, digits + "\x1b[10D", {{5, 8}, {5, 17}}, printed, "#",
         QString(printed).replace(40, 1, u'#')},
        {"the cursor at the margin", 5, 10, digits.first(30), {{5, 7}, {5, 10}}, printed.first(30), "!",
         printed.first(30) + u'!'},
        {"wide characters", 5, 10, wide + "\r\n", {{5, 5}, {5, 7}, {5, 10}}, wideText, "x", wideText + QStringLiteral("\nx")},
        {"lines in the scrollback", 3, 10, "one\r\ntwo\r\n" + digits + "\r\nthree\r\nfour\r\n",
         {{3, 4}, {3, 25}, {3, 10}}, scrolled, "x", scrolled + QStringLiteral("\nx")},
        {"a full scrollback", 3, 10, "one\r\ntwo\r\n" + digits + "\r\nthree\r\nfour\r\n", {{3, 4}, {3, 10}}, scrolled,
         {}, {}, -1, 0, {}, 0, {}, true, 7},
        {"a full scrollback narrowed past four rows a line and back", 3, 10, sevenLines + "x\r\ny\r\n",
         {{3, 2}, {3, 10}}, {}, {}, lastFive + QStringLiteral("x\ny"), -1, 0, {}, 0, {}, true, 7},
        {"lines below the cursor beyond a screen", 3, 10, "top\r\n" + digits.first(10) + "\r\n" + digits.mid(10, 10) + "\x1b[H",
         {{3, 2}, {3, 10}}, {}, "X", QString(belowCursor).replace(0, 1, u'X')},
        {"lines kept below the screen come back on a taller one", 3, 10, "top\r\n" + digits.first(10) + "\r\n" + digits.mid(10, 10) + "\x1b[H",
         {{3, 2}, {12, 2}}, {}, "X", QString(belowCursor).replace(0, 1, u'X')},
        {"the cursor's line at the top with what follows kept below the screen", 35, 105, numbered + "\x1b[1;1H",
         {{35, 61}, {35, 105}}, {}, "HERE", numberedHere},
        {"a full scrollback of lines of 80 through a drag", 5, 105, eighty, {{5, 61}, {5, 104}, {5, 105}}, eightyKept,
         {}, {}, -1, 0, {}, 0, {}, true, 20},
        {"the line split between the scrollback and the screen", 3, 105, split, {{3, 28}, {3, 105}}, splitText},
        {"the saved cursor left past the text of the screen's top row", 4, 7, digits.first(11) + "\r\n" + digits.mid(7, 17),
         {{4, 8}, {4, 15}}, printed.first(11) + u'\n' + printed.mid(7, 17)},
        {"wide characters through one column", 5, 80, wide + "\r\n" + emoji + "\r\n", {{5, 1}, {5, 80}}, wideLines, "x",
         wideLines + QStringLiteral("\nx"), 1, 4, QString::fromUtf8(emoji.first(4)), TerminalCell::wide},
        {.what = "a line being edited, narrowed and widened", .rows = 4, .columns = 20,
         .bytes = "1\r\n2\r\n3\r\n4\r\n5\r\nEND\r\n" + edited + cursorOnB,
         .resizes = {{4, 15}, {4, 20}}, .after = "X", .textAfter = QStringLiteral("1\n2\n3\n4\n5\nEND\n$ echo 0123456789aXcdef+@"),
         .redraws = {redrawnAt15, redrawnAt20}},
        {.what = "a line being edited, narrowed twice and widened", .rows = 4, .columns = 20,
         .bytes = "1\r\n2\r\n3\r\n4\r\n5\r\nEND\r\n" + edited + cursorOnB, .resizes = {{4, 12}, {4, 15}, {4, 20}},
         .after = "X", .textAfter = QStringLiteral("1\n2\n3\n4\n5\nEND\n$ echo 0123456789aXcdef+@"),
         .redraws = {redrawnAt12, redrawnAt15From12, redrawnAt20}},
        // Its first row at 15 columns is left above the screen: the line editor
        // clears only from its row down.
        {.what = "a line being edited on a cleared screen, narrowed and widened", .rows = 4, .columns = 20,
         .bytes = "1\r\n2\r\n\x1b[H\x1b[2J\x1b[3J" + edited + cursorOnB, .resizes = {{4, 15}, {4, 20}}, .after = "X",
         .textAfter = QStringLiteral("$ echo 01234567\n$ echo 0123456789aXcdef+@"), .redraws = {redrawnAt15, redrawnAt20}},
        // Readline would write over "hi" as it climbs: the line starts at the top row.
        {.what = "a line being edited below a line of output, narrowed to less than half and widened", .rows = 4, .columns = 20,
         .bytes = "hi\r\n" + edited + cursorOnB, .resizes = {{4, 8}, {4, 20}}, .after = "X",
         .textAfter = QStringLiteral("hi\n$ echo 0123456789aXcdef+@"), .redraws = {redrawnAt8, redrawnAt20From8}},
        // Its last row at 20 columns is past the rows readline clears, and no
        // lines are there to take it below the screen: the line starts at the
        // top row; its first row at 15 columns stays above the screen.
        {.what = "a line being edited below a line of output, narrowed and widened", .rows = 4, .columns = 20,
         .bytes = "hi\r\n" + edited + cursorOnB, .resizes = {{4, 15}, {4, 20}}, .after = "X",
         .textAfter = QStringLiteral("hi\n$ echo 01234567\n$ echo 0123456789aXcdef+@"), .redraws = {redrawnAt15, redrawnAt20}},
        // Its rows readline leaves above its line at 8 columns stay above the screen.
        {.what = "a line being edited, taller than the screen at the narrower width", .rows = 4, .columns = 20,
         .bytes = "1\r\n2\r\n3\r\n4\r\n5\r\nEND\r\n" + longEdited + "\b", .resizes = {{4, 8}, {4, 20}}, .after = "X",
         .textAfter = QStringLiteral("1\n2\n3\n4\n5\nEND\n$ echo 0123456789abcdefghijklmno\n$ echo 0123456789abcdefghijklmnopqrstuvwxyzABCDEFX"),
         .redraws = {longAt8, longAt20}},
        {"a margin space before a wide character in the scrollback", 2, 10, "abcdefghi \xe6\x97\xa5\r\nx\r\ny",
         {{2, 12}, {2, 10}}, marginSpace},
        {"the alternate screen on", 5, 20, digits + "\r\n$ \x1b[?1049hfull", {{5, 6}, {5, 30}}, {}, "\x1b[?1049lx",
         printed + "\n$ x"},
        {"ESC 7 and ESC 8", 2, 10, "\x1b(0\x1b" "7\x1b(B\x1b" "8q", {}, {}, {}, {}, 0, 0, QStringLiteral("\u2500")},
        {"ESC 7 and ESC 8 with ASCII saved", 2, 10, "\x1b(B\x1b" "7\x1b(0\x1b" "8q", {}, {}, {}, {}, 0, 0, QStringLiteral("q")},
        {"shifted out and back", 2, 10, "\x1b)0\x0e\x1b" "7\x0f\x1b" "8q", {}, {}, {}, {}, 0, 0, QStringLiteral("\u2500")},
        {"?1048", 2, 10, "\x1b(0\x1b[?1048h\x1b(B\x1b[?1048lq", {}, {}, {}, {}, 0, 0, QStringLiteral("\u2500")},
        {"?1049 on the primary screen", 2, 10, "\x1b(0\x1b[?1049h\x1b(B\x1b[?1049lq", {}, {}, {}, {}, 0, 0,
         QStringLiteral("\u2500")},
        {"ESC 7 and ESC 8 on the alternate screen", 2, 10, "\x1b[?1049h\x1b(0\x1b" "7\x1b(B\x1b" "8q", {}, {}, {},
         {}, 0, 0, QStringLiteral("\u2500")},
        {"each screen its own", 2, 10, "\x1b[5G\x1b(0\x1b" "7\x1b[?1049h\x1b" "8\x1b(B\x1b[?1049lq", {}, {}, {},
         {}, 0, 4, QStringLiteral("\u2500")},
        {"not the cursor's visibility", 2, 10, "\x1b[?25l\x1b" "7\x1b[?25h\x1b" "8"},
        {"two marks", 2, 10, "e\xcc\x81\xcc\xa3\xcc\x88x", {}, {}, {}, {}, 0, 0, QStringLiteral("e\u0301\u0323")},
        {"two marks in the scrollback", 1, 10, "e\xcc\x81\xcc\xa3\r\nx", {}, QStringLiteral("e\u0301\u0323\nx")},
        {"concealed", 2, 10, "\x1b[8mhid\x1b[28mx", {}, QStringLiteral("hidx"), {}, {}, 0, 0, QStringLiteral("h"), TerminalCell::conceal},
        {"concealed no more", 2, 10, "\x1b[8mhid\x1b[28mx", {}, {}, {}, {}, 0, 3, QStringLiteral("x")},
        {"0x5f in DEC graphics", 2, 10, "\x1b(0_q\x1b(B_", {}, QStringLiteral(" \u2500_")},
        {"DA3", 2, 10, "\x1b[=c", {}, {}, {}, {}, -1, 0, {}, 0, "\x1bP!|00000000\x1b\\"},
    };
    // The text without the empty rows below it, nor the blank the cursor follows.
    const auto textOf = [](const TerminalScreen& screen) {
        QString text = screen.text();
        while (text.endsWith(u'\n') || text.endsWith(u' '))
            text.chop(1);
        return text;
    };
    for (const Case& each : cases) {
        TerminalScreen screen(each.rows, each.columns, each.scrollback);
        SentBytes sent;
        sent.attach(screen);
        screen.feed(each.bytes);
        if (!each.text.isEmpty())
            EXPECT_EQ(textOf(screen), each.text) << each.what;
        for (size_t step = 0; step < each.resizes.size(); ++step) {
            const auto& [rows, columns] = each.resizes[step];
            screen.resize(rows, columns);
            ASSERT_EQ(test::terminalScreenFault(screen), "") << each.what << " at " << columns;
            if (step < each.redraws.size())
                screen.feed(each.redraws[step]);
            if (!each.text.isEmpty())
                EXPECT_EQ(textOf(screen), each.text) << each.what << " at " << rows << "x" << columns;
        }
        screen.feed(each.after);
        if (!each.textAfter.isEmpty())
            EXPECT_EQ(textOf(screen), each.textAfter) << each.what;
        if (each.row >= 0) {
            const TerminalLine& line = screen.screenLine(each.row);
            EXPECT_EQ(TerminalScreen::lineText(line, each.column, each.column + 1), each.cell) << each.what;
            EXPECT_EQ(line.cells[size_t(each.column)].attributes & (TerminalCell::conceal | TerminalCell::wide), each.attributes)
                << each.what;
        }
        EXPECT_EQ(sent.bytes, each.answer) << each.what;
        EXPECT_EQ(screen.cursor().visible, each.cursorVisible) << each.what;
    }
}
