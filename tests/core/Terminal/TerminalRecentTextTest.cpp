// The last lines of a screen, read from its end, say what the whole text
// split into trimmed lines would say.

#include "core/Terminal/TerminalScreen.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// The same lines from the whole text.
QString fromWholeText(const TerminalScreen& screen, int count)
{
    QStringList all = screen.text().split(QLatin1Char('\n'));
    for (QString& line : all)
        line = line.trimmed();
    // Only blank lines at the end go; if all are blank, the list empties and the result is an
    // empty string.
    while (!all.isEmpty() && all.last().isEmpty())
        all.removeLast();
    // A count below 1 reads as 1, and one past the number of lines starts at 0: of 5 lines, a
    // count of 2 starts at index 3.
    return all.mid(std::max<qsizetype>(0, all.size() - std::max(1, count))).join(QLatin1Char('\n'));
}

} // namespace

TEST(TerminalRecentText, TheTailOfTheScreenMatchesItsWholeText)
{
    const struct {
        const char* name;
        QByteArray bytes;
    } screens[] = {
        { "empty", "" },
        { "blank lines only", "\r\n\r\n   \r\n" },
        { "short", "one\r\n  two  \r\nthree" },
        { "trailing blank lines", "a\r\nb\r\n\r\n\r\n" },
        { "a line wrapped over three rows", "start\r\n" + QByteArray(25, 'x') + "\r\nend   \r\n" },
        { "wrapped at the very top", QByteArray(30, 'w') + "\r\nafter" },
        { "into the scrollback", [] {
             QByteArray many;
             // Each seventh line has 23 characters, so it wraps over three rows of 10, 10 and 3.
             for (int line = 0; line < 300; ++line)
                 many += (line % 7 == 0 ? QByteArray(23, 'l') : "line " + QByteArray::number(line)) + "\r\n";
             return many;
         }() },
        { "blank lines between", "a\r\n\r\n\r\nb\r\n\r\nc\r\n" },
        { "marks, wide characters and gaps in the scrollback", [] {
             QByteArray many;
             // The text before the number takes nine of the ten columns, so from 10 on the second
             // digit wraps and the cursor move leaves three unwritten cells before "end".
             for (int line = 0; line < 40; ++line)
                 many += "cafe\xcc\x81 \xe6\x97\xa5\xe6\x9c\xac" + QByteArray::number(line) + "\x1b[3Cend\r\n";
             return many;
         }() },
    };
    for (const auto& [name, bytes] : screens) {
        // With room for 100 scrollback lines, the 300-line case also drops its oldest ones.
        TerminalScreen screen(4, 10, 100);
        screen.feed(bytes);
        for (const int count : { -1, 0, 1, 2, 3, 5, 60, 1000 })
            EXPECT_EQ(screen.recentText(count), fromWholeText(screen, count)) << name << " " << count;
    }
}
