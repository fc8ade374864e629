/*
 * Feeds chunks to a line reader and checks that text without a line feed is held back until a
 * later chunk or finish completes it.
 */
#include "core/Harness/CLIEvents/LineReader.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

using Lines = QList<QByteArray>;

TEST(LineReader, SplitsOnLineFeedsOnly)
{
    LineReader reader;
    EXPECT_EQ(reader.lines("abc"), Lines {});
    EXPECT_EQ(reader.lines("def\nghi"), Lines {"abcdef"});
    // Only the line feed is removed, so the carriage return stays on the held "ghi".
    EXPECT_EQ(reader.lines("\r\n"), Lines {"ghi\r"});
    EXPECT_EQ(reader.lines("a\n\nb"), (Lines {"a", ""}));
    EXPECT_EQ(reader.finish(), Lines {"b"});
    EXPECT_EQ(reader.finish(), Lines {});
    // Usable again after finishing.
    EXPECT_EQ(reader.lines("x\ny\n"), (Lines {"x", "y"}));
    EXPECT_EQ(reader.finish(), Lines {});
}

TEST(LineReader, KeepsEveryByteOfALongLineAcrossChunks)
{
    LineReader reader;
    QByteArray expected;
    for (int i = 0; i < 1000; ++i) {
        const QByteArray chunk(97, char('a' + i % 26));
        expected += chunk;
        EXPECT_TRUE(reader.lines(chunk).isEmpty());
    }
    // Closes a line of 97,000 held bytes; the length 3 carries the NUL through.
    EXPECT_EQ(reader.lines(QByteArray("\0z\n", 3)), Lines {expected + QByteArray("\0z", 2)});
}

} // namespace
