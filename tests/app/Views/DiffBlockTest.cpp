/*
 * Checks what a DiffBlock shows for given diff lines: its rows, its header title, its counts and
 * its limits. The lines come from DiffText::parse for diff text or from DiffText::between for two
 * plain texts, and the block also takes an optional title and a maximum height. Most checks read
 * the block's rows and labels directly; the colours alone are checked on a grabbed picture.
 */
#include "tests/support/TestEnvironment.h"
#include "app/Views/Transcript/DiffBlock.h"
#include "tests/support/WidgetPicture.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Writes each row as number, sign and content between bars. Hidden rows leave a mark of their own,
// so the result also shows that they stay in the list and where.
std::string diffRowsShown(const DiffBlock& block)
{
    std::string out;
    for (const auto& row : block.shownRows()) {
        if (row.hidden)
            out += "[hidden]";
        else if (row.hunkHeader)
            out += "[" + row.content.toStdString() + "]";
        else
            out += "[" + row.number.toStdString() + "|" + row.sign.toStdString() + "|" + row.content.toStdString() + "]";
    }
    return out;
}

} // namespace

TEST(DiffBlock, RowsShowNumbersSignsAndContent)
{
    DiffBlock block(DiffText::parse(QStringLiteral("diff --git a/src/app/main.c b/src/app/main.c\nindex 1..2 100644\n"
                                                   "--- a/src/app/main.c\n+++ b/src/app/main.c\n"
                                                   "@@ -7,3 +9,4 @@ int main()\n keep\n-old\n+new\n+\n"
                                                   "\\ No newline at end of file")),
                    std::nullopt, 300);
    EXPECT_EQ(diffRowsShown(block), "[hidden][hidden][hidden][hidden][@@ -7,3 +9,4 @@ int main()][9| |keep]"
                                    "[8|\u2212|old][10|+|new][11|+| ][12| |\\ No newline at end of file]");
    EXPECT_EQ(block.headerTitle(), QStringLiteral("src/app/main.c"));
    EXPECT_EQ(block.addedLabel(), QStringLiteral("+2"));
    EXPECT_EQ(block.removedLabel(), QStringLiteral("\u22121"));
    EXPECT_EQ(block.moreNote(), QString());
    block.resize(420, block.heightForWidth(420));
    test::saveWidgetPictures(block, QStringLiteral("diff-block"));
    // The added row is washed green, the removed one red.
    const QImage picture = block.grab().toImage();
    // Looks down one column near the right edge for any row of each colour, so the test need not
    // know where the rows lie. The margin of 10 keeps near-grey pixels from counting.
    bool green = false, red = false;
    for (int y = 0; y < picture.height(); ++y) {
        const QColor c = picture.pixelColor(picture.width() - 20, y);
        green |= c.green() > c.red() + 10;
        red |= c.red() > c.green() + 10;
    }
    EXPECT_TRUE(green);
    EXPECT_TRUE(red);
}

TEST(DiffBlock, HeaderTitleAndCounts)
{
    struct Case {
        const char* name;
        QList<DiffText::Line> lines;
        std::optional<QString> title;
        const char* shown;
        const char* added;
        const char* removed;
    };
    // A count of zero gives an empty label, not "+0". In the second case the given title wins over
    // the path in the text, and the "+++" line is not counted as an addition.
    const QList<Case> cases = {
        {"long path shortened", DiffText::parse(QStringLiteral("diff --git a/lib/src/app/main.c b/lib/src/app/main.c")),
         std::nullopt, "\u2026/src/app/main.c", "", ""},
        {"given title wins", DiffText::parse(QStringLiteral("+++ b/x.c\n@@ -1 +1 @@\n+a")), QStringLiteral("/Users/me/project/src/main.c"),
         "\u2026/project/src/main.c", "+1", ""},
        {"line diff reads Change", DiffText::between(QStringLiteral("a"), QStringLiteral("b")), std::nullopt, "Change", "+1",
         "\u22121"},
        {"context only", DiffText::between(QStringLiteral("a"), QStringLiteral("a")), std::nullopt, "Change", "", ""},
    };
    for (const Case& c : cases) {
        DiffBlock block(c.lines, c.title, 200);
        EXPECT_EQ(block.headerTitle(), QString::fromUtf8(c.shown)) << c.name;
        EXPECT_EQ(block.addedLabel(), QString::fromUtf8(c.added)) << c.name;
        EXPECT_EQ(block.removedLabel(), QString::fromUtf8(c.removed)) << c.name;
    }
    EXPECT_EQ(DiffBlock::shorten(QStringLiteral("src/x.c")), QStringLiteral("src/x.c"));
    EXPECT_EQ(DiffBlock::shorten(QStringLiteral("a/b/c")), QStringLiteral("a/b/c"));
    // Empty parts are dropped first, which leaves a, b, c and d. The last three are kept behind an
    // ellipsis, while a path of three parts or fewer stays as it was.
    EXPECT_EQ(DiffBlock::shorten(QStringLiteral("//a//b/c/d/")), QStringLiteral("\u2026/b/c/d"));
}

TEST(DiffBlock, ShowsAtMostFourHundredRows)
{
    const auto lines = [](int count) {
        QStringList text;
        for (int i = 0; i < count; ++i)
            text << QStringLiteral("+line %1").arg(i);
        return DiffText::parse(text.join(QLatin1Char('\n')));
    };
    // Exactly 400 rows fit without a note. One more still shows 400 and reports the difference,
    // 401 - 400 = 1.
    DiffBlock exact(lines(400), std::nullopt, 200);
    EXPECT_EQ(exact.shownRows().size(), 400);
    EXPECT_EQ(exact.moreNote(), QString());
    DiffBlock over(lines(401), std::nullopt, 200);
    EXPECT_EQ(over.shownRows().size(), 400);
    EXPECT_EQ(over.moreNote(), QStringLiteral("\u2026 1 more lines"));
    // The box is bounded by its maximum height and scrolls inside.
    EXPECT_LE(over.heightForWidth(400), 200 + 40);
    // The maximum height is only an upper bound: two lines take far less than the 200 allowed.
    DiffBlock small(lines(2), std::nullopt, 200);
    EXPECT_LT(small.heightForWidth(400), 100);
}
