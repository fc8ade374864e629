/*
 * Pins how pasted text is cut into pages of 2,048 Unicode scalars, how its lines are counted and
 * when it counts as large. PastedTextPages::of gives the pages and the line count in one result,
 * while isLarge is a separate check on the size in UTF-8.
 */
#include "core/Transcript/PastedTextPages.h"

#include <gtest/gtest.h>

using namespace mirovanti;

TEST(PastedTextPages, PagesHold2048ScalarsEach)
{
    EXPECT_EQ(PastedTextPages::of(QString(2048, QLatin1Char('a'))).pages.size(), 1u);
    const auto two = PastedTextPages::of(QString(2049, QLatin1Char('a')));
    ASSERT_EQ(two.pages.size(), 2u);
    EXPECT_EQ(two.pages[1], "a");
    EXPECT_TRUE(PastedTextPages::of(QString()).pages.empty());
    // Empty text has no page but still one line: the count is one more than the number of breaks.
    EXPECT_EQ(PastedTextPages::of(QString()).lines, 1);

    // A scalar outside the basic plane is one scalar, two UTF-16 units.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    // The 2,047 letters and the emoji fill the first page with 2,048 scalars, which are 2,049
    // UTF-16 units. A cut at 2,048 units would split the emoji's surrogate pair.
    QString text = QString(2047, QLatin1Char('a')) + emoji + QStringLiteral("b");
    const auto split = PastedTextPages::of(text);
    ASSERT_EQ(split.pages.size(), 2u);
    EXPECT_TRUE(split.pages[0].endsWith(emoji));
    EXPECT_EQ(split.pages[1], "b");
}

TEST(PastedTextPages, LinesCountEveryKindOfBreakOnce)
{
    struct Case {
        const char* name;
        QString text;
        int lines;
    };
    for (const Case& c : std::vector<Case> {
             {"CR LF", QStringLiteral("a\r\nb"), 2},
             {"lone CR", QStringLiteral("a\rb"), 2},
             {"trailing LF", QStringLiteral("a\n"), 2},
             {"one letter", QStringLiteral("a"), 1},
             {"line separator", QString(QChar(0x2028)), 2},
             {"LF CR", QStringLiteral("a\n\rb"), 3},
             {"others", QString::fromUtf16(u"a\u000Bb\u000Cc\u0085d\u2029e"), 5},
         })
        EXPECT_EQ(PastedTextPages::of(c.text).lines, c.lines) << c.name;
}

TEST(PastedTextPages, LargeTextIsMeasuredInUtf8Bytes)
{
    EXPECT_FALSE(PastedTextPages::isLarge(QString(16383, QLatin1Char('a'))));
    EXPECT_TRUE(PastedTextPages::isLarge(QString(16384, QLatin1Char('a'))));
    // "é" takes two bytes: 8,192 of them are 16,384 bytes.
    EXPECT_TRUE(PastedTextPages::isLarge(QString(8192, QChar(0xE9))));
    // 8,191 × 2 + 1 = 16,383 bytes, one below the threshold.
    EXPECT_FALSE(PastedTextPages::isLarge(QString(8191, QChar(0xE9)) + QStringLiteral("a")));
}
