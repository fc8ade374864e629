// Our terminal core against libvterm: the same bytes, read in the same
// pieces, must leave the same screens. Where libvterm is wrong, a case below
// shows what we do and why.

#include "core/Terminal/TerminalScreen.h"
#include "tests/support/TerminalOracle.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace mirovanti;

namespace {

// Feeds both in reads of `step` bytes (none cut inside a UTF-8 character,
// which libvterm loses) and answers the first difference, with where it was.
std::string compareStream(QByteArrayView bytes, int rows, int columns, qsizetype step)
{
    TerminalScreen screen(rows, columns);
    test::TerminalOracle oracle(rows, columns);
    for (qsizetype at = 0, length = 0; at < bytes.size(); at += length) {
        length = std::min(step, bytes.size() - at);
        while (at + length < bytes.size() && (uint8_t(bytes[at + length]) & 0xc0) == 0x80)
            ++length;
        screen.feed(bytes.sliced(at, length));
        oracle.feed(bytes.sliced(at, length));
        if (std::string difference = oracle.difference(screen); !difference.empty())
            return difference + " after byte " + std::to_string(at + length);
    }
    return {};
}

// Double-size lines (ESC # 3 to 6) are libvterm's and not ours: the view
// draws every line at one size, so we ignore them and compare without them.
QByteArray withoutDoubleSizeLines(QByteArray bytes)
{
    for (const char* sequence : {"\x1b#3", "\x1b#4", "\x1b#5", "\x1b#6"})
        bytes.replace(sequence, "");
    return bytes;
}

} // namespace

// Recorded sessions on a 24x80 pseudo-terminal (scripts/record-terminal-fixtures.py):
// vim with colours, less, top, ls --color and the vttest conformance screens.
TEST(TerminalDifferential, RecordedProgramsLeaveTheSameScreens)
{
    const QDir folder(test::fixture(QStringLiteral("terminal")));
    const QStringList names = folder.entryList({QStringLiteral("*.bin")}, QDir::Files);
    ASSERT_GE(names.size(), 8);
    for (const QString& name : names) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = withoutDoubleSizeLines(file.readAll());
        for (const qsizetype step : {qsizetype(61), qsizetype(4096)})
            EXPECT_EQ(compareStream(bytes, 24, 80, step), "") << name.toStdString() << " read " << step << " at a time";
    }
}

// The streams of the screen's own tests, on the screens they use.
TEST(TerminalDifferential, TheScreenTestStreamsLeaveTheSameScreens)
{
    struct Case {
        int rows;
        int columns;
        QByteArray bytes;
    };
    const Case cases[] = {
        {5, 20, "\x1b[31mR\x1b[1;42mG\x1b[0m\x1b[38;5;200mX\x1b[38;2;1;2;3;44mY\x1b[0;7;4mZ"},
        {5, 20, "\x1b[6mnot rapid\x1b[5mblink\x1b[m"},
        {5, 20, "\x1b[38;;5;196mred\x1b[48;7;1mbold\x1b[38;5mcut\x1b[m"},
        {5, 20, "\x1b[4:3mcurly\x1b[4:2mdouble\x1b[21mdbl\x1b[24;9;3;5mx\x1b[38:5:33my\x1b[48:2:9:8:7mz\x1b[m"},
        {5, 20, "abcdef\x1b[3;5Hxy\x1b[1;3H\x1b[K\x1b[2;1H\x1b[2Cz\x1b[A\x1b[Dq"},
        {3, 6, "\x1b[44m\x1b[2J"},
        {3, 10, "line 1\r\nline 2\r\nline 3\r\nline 4\r\nline 5\r\nline 6\r\nline 7\r\n"},
        {4, 10, "top\x1b[2;4r\x1b[4;1Ha\nb\nc\n"},
        {3, 10, "1\r\n2\r\n3\r\n4\r\nshell\x1b[?1049h\x1b[Hfull\x1b[?1049l"},
        {4, 10, "https://example.com/a/very/long/path\r\nnext"},
        {3, 5, "abcde\x1b[31mfg\x1b[0m"},
        {3, 5, "abcde\r\nfg"},
        {2, 10, "\xe6\x97\xa5\xe6\x9c\xac!\x1b[1;3H\xe6\x97\xa5x"},
        {2, 10, "e\xcc\x81x"},
        {6, 10, "\x1b[4;2Hxyz\x1b[?1049h"},
        {4, 12, "abcdefghijkl\x1b[1;3H\x1b[2@\x1b[3P\x1b[4X\x1b[2;1H\x1b[L\x1b[M\x1b[3S\x1b[2T"},
        {4, 12, "\x1b[4hab\x1b[1;1Hxy\x1b[4l\x1b[?7lwrap off past the margin\x1b[?7h"},
        {4, 20, "\tx\x1b[3g\x1b[5G\x1bH\x1b[1G\ty\x1b[2I\x1b[Zz"},
        {4, 20, "\x1b[5g\tx"},
        {4, 20, "\x1b(0lqqk\x0e x \x0f\x1b(Bm\x1b)0\x0e" "aq\x0f"},
        {4, 20, "\x1b*0\x1b+A\x1bnlqk\x1bo#\x0f#\x1bNqq\x1bO##"},
        {5, 20, "\x1b[2;4r\x1b[?6h\x1b[1;1Ho\x1b[9;9Hp\x1b[?6l\x1b[r"},
        {5, 20, "\x1b[1\"qprot\x1b[0\"q open\x1b[?2J\x1b[1;1H\x1b[?K"},
        {3, 10, "kept\x1b[?10K\x1b[?3K\x1b[7K"},
        {4, 10, "ab\x1b" "7\x1b[3;3H\x1b[1mc\x1b" "8d\x1b[?1048h\x1b[4;4He\x1b[?1048l!"},
        {4, 10, "x\x1b[?25l\x1b[?5h\x1b[2 qy\x1b[?25h\x1b[?5l"},
        // The parts after an unknown colour kind's colons are skipped with it.
        {4, 10, "i\x1b[38;25:1mY"},
        // So are the parts after a colour's last number's colon.
        {4, 10, "i\x1b[1;38;5;3:0mA\x1b[48;2;1;2;3:7mB"},
        // A number after a colon is a part of the one before it, not a mode.
        {4, 10, "x\x1b[?:25ly"},
        {3, 8, "abcdefgh\x08\x08x\rabcdefgh\ny"},
        {3, 8, "x\x1b[5b\x1b[3;1H\x1b[1Mz\x1bMa\x1b" "Db\x1b" "Ec"},
        // A restore leaves the cursor hidden or shown, as xterm does; controls inside a sequence act.
        {4, 10, "a\x1b" "7\x1b[?25\x0c\x00l\x1b" "8b\x1b[?1048h\x1b[?25h\x1b[?1048lc"},
        // In origin mode a restored cursor comes back within the margins set since its save.
        {8, 21, "\x1b[?6h\x1b" "7\x1b[5r\x1b" "8x"},
        // DEC graphics' blank 0x5f in whichever set a shift brings in.
        {4, 10, "\x1b(0\x1bo_\x1b*0\x1bn_\x0f_\x1b+0\x1bO_\x1b" "7\x1b(B\x1b" "8_"},
    };
    for (const Case& each : cases) {
        for (const qsizetype step : {qsizetype(1), qsizetype(3), qsizetype(1024)})
            EXPECT_EQ(compareStream(each.bytes, each.rows, each.columns, step), "")
                << each.bytes.toPercentEncoding(" ").toStdString() << " read " << step << " at a time";
    }
}

// The cases where libvterm is wrong and we are right.
TEST(TerminalDifferential, WhereLibvtermIsWrong)
{
    // A character cut between two reads is one character; libvterm shows
    // replacement characters for it when text came before it in the read.
    {
        TerminalScreen screen(2, 10);
        test::TerminalOracle oracle(2, 10);
        for (const QByteArrayView part : {QByteArrayView("x\xe6\x97"), QByteArrayView("\xa5")}) {
            screen.feed(part);
            oracle.feed(part);
        }
        EXPECT_EQ(screen.screenLine(0).cells[1].character, U'日');
        EXPECT_NE(oracle.difference(screen), "");
    }
    // A UTF-8 encoded C1 control (here U+0080) is a control, not a glyph;
    // libvterm writes it into a cell with a width of -1.
    {
        TerminalScreen screen(2, 10);
        test::TerminalOracle oracle(2, 10);
        screen.feed("a\xc2\x80" "b");
        oracle.feed("a\xc2\x80" "b");
        EXPECT_EQ(TerminalScreen::lineText(screen.screenLine(0)).trimmed(), QStringLiteral("ab"));
        EXPECT_EQ(screen.cursor().column, 2);
        EXPECT_NE(oracle.difference(screen), "");
    }
    // A DCS string ends at ST, as DEC's terminals and xterm read it; libvterm
    // also ends it at BEL (which ends an OSC) and shows what follows.
    {
        TerminalScreen screen(2, 10);
        test::TerminalOracle oracle(2, 10);
        screen.feed("a\x1bPq\x07\r\nb\x1b\\c");
        oracle.feed("a\x1bPq\x07\r\nb\x1b\\c");
        EXPECT_EQ(TerminalScreen::lineText(screen.screenLine(0)).trimmed(), QStringLiteral("ac"));
        EXPECT_EQ(TerminalScreen::lineText(screen.screenLine(1)).trimmed(), QString());
        EXPECT_NE(oracle.difference(screen), "");
        EXPECT_FALSE(test::TerminalOracle::comparable("a\x1bPq\x07\r\nb"));
        EXPECT_TRUE(test::TerminalOracle::comparable("a\x1b]0;title\x07\r\nb"));
    }
    // A scroll region of fewer than two lines is ignored, as xterm ignores it:
    // the margins and the cursor stay. libvterm sets a region of one line, or
    // reads a bottom of 0 as no region, and homes the cursor.
    for (const QByteArray& region : {QByteArray("\x1b[3;3r"), QByteArray("\x1b[4;0r"), QByteArray("\x1b[5;2r")}) {
        TerminalScreen screen(4, 10);
        test::TerminalOracle oracle(4, 10);
        const QByteArray bytes = "\x1b[2;4rab\x1b[3;5H" + region + "x\n\ny";
        screen.feed(bytes);
        oracle.feed(bytes);
        EXPECT_EQ(screen.cursor().row, 3) << region.toStdString() << ": the region of rows 2 to 4 still holds";
        EXPECT_EQ(TerminalScreen::lineText(screen.screenLine(0)).trimmed(), QStringLiteral("ab"));
        EXPECT_EQ(TerminalScreen::lineText(screen.screenLine(1)).trimmed(), QStringLiteral("x")) << region.toStdString();
        EXPECT_NE(oracle.difference(screen), "") << region.toStdString();
        EXPECT_FALSE(test::TerminalOracle::comparable(bytes, 4)) << region.toStdString();
    }
    EXPECT_TRUE(test::TerminalOracle::comparable("\x1b[2;4r\x1b[3r\x1b[r\x1b[;3r", 4));
    // A single shift before UTF-8 text leaves the character whole; libvterm
    // decodes its bytes with the shifted set, here G3 designated ASCII.
    {
        TerminalScreen screen(2, 10);
        test::TerminalOracle oracle(2, 10);
        screen.feed("\x1b+B\x1bO\xc3\xa9x");
        oracle.feed("\x1b+B\x1bO\xc3\xa9x");
        EXPECT_EQ(TerminalScreen::lineText(screen.screenLine(0)).trimmed(), QStringLiteral("\u00e9x"));
        EXPECT_NE(oracle.difference(screen), "");
        EXPECT_FALSE(test::TerminalOracle::comparable("\x1b+B\x1bO\xc3\xa9x"));
    }
    // In insert mode a wide character makes room for both its columns;
    // libvterm moves the line by one, and the character covers the next cell.
    {
        TerminalScreen screen(2, 10);
        test::TerminalOracle oracle(2, 10);
        screen.feed("ab\x1b[4h\x1b[H\xe6\x97\xa5");
        oracle.feed("ab\x1b[4h\x1b[H\xe6\x97\xa5");
        EXPECT_EQ(TerminalScreen::lineText(screen.screenLine(0)).trimmed(), QStringLiteral("日ab"));
        EXPECT_NE(oracle.difference(screen), "");
        EXPECT_FALSE(test::TerminalOracle::comparable("ab\x1b[4:h\x1b[H\xe6\x97\xa5"));
    }
    // The screen alignment test (DECALN) fills the screen and homes the
    // cursor; libvterm leaves the cursor where it was.
    {
        TerminalScreen screen(2, 10);
        test::TerminalOracle oracle(2, 10);
        screen.feed("ab\x1b#8");
        oracle.feed("ab\x1b#8");
        EXPECT_EQ(screen.cursor().column, 0);
        EXPECT_EQ(TerminalScreen::lineText(screen.screenLine(1)), QStringLiteral("EEEEEEEEEE"));
        EXPECT_NE(oracle.difference(screen), "");
    }
    // DEC mode 47 switches to the alternate screen, as in xterm; libvterm
    // does not know it.
    {
        TerminalScreen screen(2, 10);
        test::TerminalOracle oracle(2, 10);
        screen.feed("a\x1b[?47hb");
        oracle.feed("a\x1b[?47hb");
        EXPECT_FALSE(test::TerminalOracle::comparable("a\x1b[?47hb"));
        EXPECT_FALSE(test::TerminalOracle::comparable("a\x1b[?047hb"));
        EXPECT_FALSE(test::TerminalOracle::comparable("a\x1b[?47:hb"));
        EXPECT_TRUE(screen.alternateScreen());
        EXPECT_NE(oracle.difference(screen), "");
    }
    // A colour's number past 255 makes no colour; libvterm takes it modulo 256.
    {
        TerminalScreen screen(2, 10);
        test::TerminalOracle oracle(2, 10);
        screen.feed("\x1b[31;38;2;300;1;1mx\x1b[38;5;968my");
        oracle.feed("\x1b[31;38;2;300;1;1mx\x1b[38;5;968my");
        EXPECT_EQ(screen.screenLine(0).cells[0].foreground, TerminalColor::indexed(1));
        EXPECT_EQ(screen.screenLine(0).cells[1].foreground, TerminalColor::indexed(1));
        EXPECT_NE(oracle.difference(screen), "");
    }
    // SM and RM (also DEC's private forms) act on every mode they name;
    // libvterm on the first alone.
    {
        TerminalScreen screen(2, 10);
        test::TerminalOracle oracle(2, 10);
        screen.feed("ab\x1b[1;4h\x1b[1Gx");
        oracle.feed("ab\x1b[1;4h\x1b[1Gx");
        EXPECT_EQ(TerminalScreen::lineText(screen.screenLine(0)).trimmed(), QStringLiteral("xab"));
        EXPECT_NE(oracle.difference(screen), "");
    }
    {
        TerminalScreen screen(2, 10);
        test::TerminalOracle oracle(2, 10);
        screen.feed("x\x1b[?;5h");
        oracle.feed("x\x1b[?;5h");
        EXPECT_TRUE(screen.reverseVideo());
        EXPECT_NE(oracle.difference(screen), "");
        EXPECT_FALSE(test::TerminalOracle::comparable("x\x1b[?;5h"));
    }
    // A full reset forgets the saved cursor and leaves the alternate screen;
    // libvterm keeps both.
    {
        TerminalScreen screen(2, 10);
        test::TerminalOracle oracle(2, 10);
        screen.feed("ab\x1b" "7\x1b[?1049h\x1b" "c\x1b" "8");
        oracle.feed("ab\x1b" "7\x1b[?1049h\x1b" "c\x1b" "8");
        EXPECT_FALSE(screen.alternateScreen());
        EXPECT_EQ(screen.cursor().column, 0);
        EXPECT_NE(oracle.difference(screen), "");
    }
    // Each screen saves a cursor of its own: leaving the alternate screen
    // brings back the primary screen's, not the one saved on the alternate
    // screen since; libvterm keeps one for both.
    {
        const QByteArray bytes = "\x1b[?1049hfull\x1b[?1049h\x1b[Hx\x1b[?1049l";
        TerminalScreen screen(3, 10);
        test::TerminalOracle oracle(3, 10);
        screen.feed(bytes);
        oracle.feed(bytes);
        EXPECT_EQ(screen.cursor().column, 0);
        EXPECT_NE(oracle.difference(screen), "");
        EXPECT_FALSE(test::TerminalOracle::comparable(bytes));
        EXPECT_TRUE(test::TerminalOracle::comparable("\x1b[?1049hx\x1b" "7y\x1b" "8z"));
    }
    // A restored cursor brings back the origin mode saved with it (none saved:
    // off); libvterm keeps the mode it has, so the margins set next home its
    // cursor to the top margin.
    {
        TerminalScreen screen(6, 10);
        test::TerminalOracle oracle(6, 10);
        screen.feed("\x1b[?6h\x1b" "8\x1b[3r");
        oracle.feed("\x1b[?6h\x1b" "8\x1b[3r");
        EXPECT_EQ(screen.cursor().row, 0);
        EXPECT_NE(oracle.difference(screen), "");
        EXPECT_FALSE(test::TerminalOracle::comparable("\x1b[?6h\x1b" "8\x1b[3r"));
        EXPECT_FALSE(test::TerminalOracle::comparable("\x1b[?1049h\x1b[?6h\x1b[?1049l"));
        EXPECT_TRUE(test::TerminalOracle::comparable("\x1b[?6h\x1b" "7\x1b[?1048h\x1b" "8\x1b[3r"));
    }
    // A soft reset (DECSTR) resets the modes, the pen, the margins, the
    // character sets and the saved cursor, as DEC's terminals from the VT220
    // on and xterm do; libvterm ignores it.
    {
        TerminalScreen screen(4, 10);
        test::TerminalOracle oracle(4, 10);
        const QByteArray bytes = "ab\x1b[9m\x1b[?25l\x1b[4h\x1b(0\x1b[2;3r\x1b[?6h\x1b[!p\x1b[Hq\x1b[3;1H\n!";
        screen.feed(bytes);
        oracle.feed(bytes);
        EXPECT_EQ(TerminalScreen::lineText(screen.screenLine(0)).trimmed(), QStringLiteral("qb"));
        EXPECT_FALSE(screen.screenLine(0).cells[0].has(TerminalCell::strike));
        EXPECT_TRUE(screen.cursor().visible);
        EXPECT_EQ(screen.cursor().row, 3);
        EXPECT_NE(oracle.difference(screen), "");
        EXPECT_FALSE(test::TerminalOracle::comparable("\x1b[9m\x1b[!p5"));
        EXPECT_TRUE(test::TerminalOracle::comparable("\x1b[9m\x1b[?!p5"));
    }
    // The line-drawing set maps ASCII that follows UTF-8 text in one read;
    // libvterm decodes such a run as UTF-8 alone and shows "u", not "┤".
    {
        TerminalScreen screen(2, 10);
        test::TerminalOracle oracle(2, 10);
        screen.feed("\x1b(0\xc3\xa9u");
        oracle.feed("\x1b(0\xc3\xa9u");
        EXPECT_EQ(screen.screenLine(0).cells[1].character, U'┤');
        EXPECT_NE(oracle.difference(screen), "");
        EXPECT_FALSE(test::TerminalOracle::comparable("\x1b(0\xc3\xa9u"));
        EXPECT_FALSE(test::TerminalOracle::comparable("\x1b(A\xe6\x9c\xac#"));
    }
    // SGR 38 with no colour after it changes nothing; libvterm reads a
    // colour past the end of its arguments.
    {
        TerminalScreen screen(2, 10);
        test::TerminalOracle oracle(2, 10);
        screen.feed("\x1b[31m\x1b[38mq");
        oracle.feed("\x1b[31m\x1b[38mq");
        EXPECT_EQ(screen.screenLine(0).cells[0].foreground, TerminalColor::indexed(1));
        EXPECT_FALSE(test::TerminalOracle::comparable("\x1b[31m\x1b[38mq"));
        EXPECT_FALSE(test::TerminalOracle::comparable("\x1b[38;;1mq"));
        EXPECT_TRUE(test::TerminalOracle::comparable("\x1b[38;5;1mq"));
    }
    // A number past what an int holds is a number past 65535 here, an
    // unknown rendition, and the bold after it holds; libvterm makes another
    // number of it.
    {
        TerminalScreen screen(2, 10);
        screen.feed("\x1b[3333333335;1me");
        EXPECT_TRUE(screen.screenLine(0).cells[0].has(TerminalCell::bold));
        EXPECT_FALSE(test::TerminalOracle::comparable("\x1b[3333333335;1me"));
        EXPECT_TRUE(test::TerminalOracle::comparable("\x1b[65535;1me"));
    }
    // Autowrap turned off with a wrap pending: the next character takes the
    // last column and the cursor stays; libvterm wraps first.
    {
        TerminalScreen screen(2, 2);
        test::TerminalOracle oracle(2, 2);
        screen.feed("**\x1b[?7l?");
        oracle.feed("**\x1b[?7l?");
        EXPECT_EQ(screen.cursor().row, 0);
        EXPECT_EQ(screen.screenLine(0).cells[1].character, U'?');
        EXPECT_EQ(screen.screenLine(1).cells[0].character, U'\0');
        EXPECT_NE(oracle.difference(screen), "");
        EXPECT_FALSE(test::TerminalOracle::comparable("**\x1b[?7l?"));
        // The mode is 7 read as a number, with a leading zero or a part after a colon.
        EXPECT_FALSE(test::TerminalOracle::comparable("**\x1b[?07l?"));
        EXPECT_FALSE(test::TerminalOracle::comparable("**\x1b[?7:l?"));
        EXPECT_TRUE(test::TerminalOracle::comparable("**\x1b[?17l?"));
    }
    // A colour begun with colons takes its parts from the colons alone: cut
    // short, it is no colour, and the number after the semicolon is bold;
    // libvterm reads that number as the palette index.
    {
        TerminalScreen screen(2, 10);
        test::TerminalOracle oracle(2, 10);
        screen.feed("\x1b[38:5;1mq");
        oracle.feed("\x1b[38:5;1mq");
        EXPECT_EQ(screen.screenLine(0).cells[0].foreground, TerminalColor {});
        EXPECT_TRUE(screen.screenLine(0).cells[0].has(TerminalCell::bold));
        EXPECT_NE(oracle.difference(screen), "");
        EXPECT_FALSE(test::TerminalOracle::comparable("\x1b[38:5;1mq"));
        EXPECT_TRUE(test::TerminalOracle::comparable("\x1b[38:5:1;1mq"));
        EXPECT_FALSE(test::TerminalOracle::comparable("\x1b[038:5;1mq"));
    }
    // A missing channel of an RGB colour is 0, as any missing number;
    // libvterm reads it as 255 (and a missing palette index as no colour).
    {
        TerminalScreen screen(2, 10);
        test::TerminalOracle oracle(2, 10);
        screen.feed("\x1b[38;2;;9;m/");
        oracle.feed("\x1b[38;2;;9;m/");
        EXPECT_EQ(screen.screenLine(0).cells[0].foreground, TerminalColor::rgb(0, 9, 0));
        EXPECT_NE(oracle.difference(screen), "");
        EXPECT_FALSE(test::TerminalOracle::comparable("\x1b[38;2;;9;m/"));
        EXPECT_FALSE(test::TerminalOracle::comparable("\x1b[38;02;;9;m/"));
    }
    // SGR 58, the underline's colour, takes its colour's numbers with it;
    // libvterm does not know it and reads them as attributes (blink, bold).
    {
        TerminalScreen screen(2, 10);
        test::TerminalOracle oracle(2, 10);
        screen.feed("\x1b[58;5;1mq");
        oracle.feed("\x1b[58;5;1mq");
        EXPECT_FALSE(screen.screenLine(0).cells[0].has(TerminalCell::bold));
        EXPECT_FALSE(screen.screenLine(0).cells[0].has(TerminalCell::blink));
        EXPECT_NE(oracle.difference(screen), "");
        EXPECT_FALSE(test::TerminalOracle::comparable("\x1b[58;5;1mq"));
        EXPECT_FALSE(test::TerminalOracle::comparable("\x1b[058;5;1mq"));
        EXPECT_FALSE(test::TerminalOracle::comparable("\x1b[58:5:1mq"));
        EXPECT_TRUE(test::TerminalOracle::comparable("\x1b[580;5;1mq"));
    }
}

// A character written over one half of a wide character blanks the other
// half; libvterm keeps that half, and the oracle reads it as blank.
TEST(TerminalDifferential, AWideCharacterPartlyOverwrittenLeavesABlankHalf)
{
    const struct {
        const char* name;
        QByteArray bytes;
        int blank; // the column left blank
    } cases[] = {
        {"right half", "\xe6\x97\xa5!\x1b[1;2Hx", 0},
        {"right half after a backspace", "\xe6\x97\xa5\x08x", 0},
        {"left half after a carriage return", "\xe6\x97\xa5\rx", 1},
        {"left half after a restored cursor", "\xe6\x9c\xac\x1b" "8(", 1},
        {"a wide character one column on", "a\xe6\x97\xa5\r\xe6\x9c\xac", 2},
        {"erased from its right half", "\xe6\x97\xa5\x08\x1b[K", 0},
    };
    for (const auto& c : cases) {
        for (const qsizetype step : {qsizetype(1), qsizetype(1024)})
            EXPECT_EQ(compareStream(c.bytes, 2, 10, step), "") << c.name;
        TerminalScreen screen(2, 10);
        screen.feed(c.bytes);
        const TerminalCell& cell = screen.screenLine(0).cells[size_t(c.blank)];
        EXPECT_EQ(cell.character, U'\0') << c.name;
        EXPECT_FALSE(cell.has(TerminalCell::wide) || cell.has(TerminalCell::wideTail)) << c.name;
    }
}
