/*
 * Checks how unified diff text becomes classified lines, and what is derived from them: numbered
 * rows, added and removed counts, and a file name. Those derived results take parsed lines, so
 * their tests start from raw diff text and go through parse first. The last test builds the same
 * kind of lines directly from two texts. Two helpers flatten results into short strings, so that
 * one table entry can state a whole expected outcome.
 */
#include "core/Render/DiffText.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

using K = DiffText::Line::Kind;

// Gives one character per line, so the position in the string is the index of the line: plus for
// added, dash for removed, M for a marker and a space for the remaining kind.
std::string diffKinds(const QList<DiffText::Line>& lines)
{
    std::string out;
    for (const auto& line : lines)
        out += line.kind == K::added ? '+' : line.kind == K::removed ? '-' : line.kind == K::marker ? 'M' : ' ';
    return out;
}

// Prints each row as its old and new number, with a dash for a side that has none; a marker row
// therefore reads (-,-).
std::string diffNumbers(const QList<DiffText::Row>& rows)
{
    std::string out;
    for (const auto& row : rows)
        out += "(" + (row.old ? std::to_string(*row.old) : std::string("-")) + ","
            + (row.new_ ? std::to_string(*row.new_) : std::string("-")) + ")";
    return out;
}

} // namespace

TEST(DiffText, ParseClassifiesLines)
{
    struct Case {
        const char* name;
        QString text;
        std::string kinds;
    };
    // A final newline leaves an empty last line, hence the trailing space in the second case.
    // Counts in a hunk header decide how long lines are content: under -1,3 +1,3 the line "---
    // comment" is a removal, while after -1 +1 is used up the next "--- a/y" is a header. Without
    // counts, a "---" line is a header only when a "+++" line follows it, so "--- old note" before
    // "+new" is still a removal.
    const QList<Case> cases = {
        {"empty text", QString(), " "},
        {"hunk with final newline", QStringLiteral("@@ -1 +1 @@\n-a\n+b\n"), "M-+ "},
        {"git headers", QStringLiteral("diff --git a/x b/x\nnew file mode 100644\nindex 0000000..e69de29\n--- /dev/null\n+++ b/x\n@@ -0,0 +1,2 @@\n+one\n+two"),
         "M MMMM++"},
        {"content beginning with dashes and pluses stays content",
         QStringLiteral("--- a/f\n+++ b/f\n@@ -1,3 +1,3 @@\n--- comment\n+++ added\n context\n---x\n+++y"), "MMM-+ -+"},
        {"no newline note", QStringLiteral("@@ -1,2 +1,2 @@\n-a\n\\ No newline at end of file\n+b\n+c\n c"), "M- ++ "},
        {"second file after a hunk", QStringLiteral("@@ -1 +1 @@\n-a\n+b\ndiff --git a/y b/y\n--- a/y\n+++ b/y\n@@ -3 +3 @@\n-c\n+d"),
         "M-+MMMM-+"},
        {"hunk without counts: header pair only", QStringLiteral("@@ edit @@\n--- old note\n+new\n--- a/z\n+++ b/z"),
         "M-+MM"},
        {"hunk without counts: lone double dash is content", QStringLiteral("@@ edit @@\n-- x\n--- y\n+b"), "M--+"},
        {"outside hunks git context lines", QStringLiteral("similarity index 95%\nrename from a\nBinary files a/x and b/x differ"), "   "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(diffKinds(DiffText::parse(c.text)), c.kinds) << c.name;
    const auto lines = DiffText::parse(QStringLiteral("@@ -1 +1 @@\n-a\n+b"));
    // The text of a line keeps its leading sign; the kind is stored beside it, not in place of it.
    EXPECT_EQ(lines.at(1), (DiffText::Line {K::removed, QStringLiteral("-a")}));
}

TEST(DiffText, RecognisesHunkHeaders)
{
    EXPECT_FALSE(DiffText::isUnifiedDiff(QString()));
    EXPECT_FALSE(DiffText::isUnifiedDiff(QStringLiteral("@@@")));
    // Four signs are the shortest header accepted, since the opening and closing pairs may not
    // share one. The header may stand on a later line but must begin it, as the leading space in
    // the last check shows.
    EXPECT_TRUE(DiffText::isUnifiedDiff(QStringLiteral("@@@@")));
    EXPECT_TRUE(DiffText::isUnifiedDiff(QStringLiteral("text\n@@ -1 +1 @@ f()\n-a")));
    EXPECT_FALSE(DiffText::isUnifiedDiff(QStringLiteral(" @@ -1 +1 @@")));
}

TEST(DiffText, NumbersRowsFromHunkHeaders)
{
    struct Case {
        const char* name;
        QString text;
        std::string numbers;
    };
    // In the first case the counters start at 10 and 20. The context line takes both, the removal
    // takes old 11, the two additions take new 21 and 22, and the last context line gets 12 and
    // 23. Lines ahead of a hunk header count from 1 on both sides.
    const QList<Case> cases = {
        {"hunk", QStringLiteral("@@ -10,3 +20,4 @@\n a\n-b\n+c\n+d\n e"), "(-,-)(10,20)(11,-)(-,21)(-,22)(12,23)"},
        {"headers before the first hunk count from 1", QStringLiteral("new file mode 100644\n@@ -0,0 +1 @@\n+x"),
         "(1,1)(-,-)(-,1)"},
        {"function context word replaces the start", QStringLiteral("@@ -1,2 +3,4 @@ x -5\n x"), "(-,-)(5,3)"},
        {"header without a plus piece keeps counters", QStringLiteral(" a\n@@ -3 @@\n b"), "(1,1)(-,-)(2,2)"},
        {"no newline note advances both", QStringLiteral("@@ -7 +9 @@\n-a\n\\ No newline at end of file\n+b"),
         "(-,-)(7,-)(8,9)(-,10)"},
        {"dash content inside a hunk is numbered", QStringLiteral("@@ -4,1 +4,1 @@\n--- old\n+++ new"), "(-,-)(4,-)(-,4)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(diffNumbers(DiffText::rows(DiffText::parse(c.text))), c.numbers) << c.name;
    const auto rows = DiffText::rows(DiffText::parse(QStringLiteral("@@ -1 +1 @@\n-a")));
    // Ids follow the position in the list, markers included: the header is 0 and the removal 1.
    EXPECT_EQ(rows.at(1).id, 1);
}

TEST(DiffText, CountsAndFileNames)
{
    const auto lines = DiffText::parse(QStringLiteral("--- a/f\n+++ b/f\n@@ -1,2 +1,3 @@\n--- gone\n+a\n+b\n x"));
    // Two added and one removed: "--- gone" lies inside the hunk and counts, while the two file
    // headers above it do not.
    EXPECT_EQ(DiffText::stat(lines), (DiffText::Stat {2, 1}));

    struct Case {
        const char* name;
        QString text;
        std::optional<QString> file;
    };
    // A usable "+++" header gives the name, without its b/ prefix or a trailing tab. When it says
    // /dev/null the name comes from the "diff --git" line, and without such a line there is no
    // name, even if a "---" header is present.
    const QList<Case> cases = {
        {"git", QStringLiteral("diff --git a/src/x.c b/src/x.c\n+++ b/src/x.c"), QStringLiteral("src/x.c")},
        {"deleted file", QStringLiteral("--- a.txt\n+++ /dev/null"), std::nullopt},
        {"plus header alone", QStringLiteral("+++ b/new.txt"), QStringLiteral("new.txt")},
        {"plus header with tab", QStringLiteral("+++ b/my file.txt\t"), QStringLiteral("my file.txt")},
        {"git name with spaces", QStringLiteral("diff --git a/my dir/a b.txt b/my dir/a b.txt"), QStringLiteral("my dir/a b.txt")},
        {"rename", QStringLiteral("diff --git a/old name.c b/new name.c"), QStringLiteral("new name.c")},
        {"deleted in git takes the diff line", QStringLiteral("diff --git a/gone.c b/gone.c\n--- a/gone.c\n+++ /dev/null"),
         QStringLiteral("gone.c")},
        {"no headers", QStringLiteral("@@ -1 +1 @@\n-a\n+b"), std::nullopt},
        {"content line is no header", QStringLiteral("@@ -1 +1 @@\n-a\n+++ b/fake"), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DiffText::fileName(DiffText::parse(c.text)), c.file) << c.name;
}

TEST(DiffText, LineDiffOfTwoTexts)
{
    const auto texts = [](const QList<DiffText::Line>& lines) {
        QStringList out;
        for (const auto& line : lines)
            out << line.text;
        return out;
    };
    EXPECT_EQ(texts(DiffText::between(QStringLiteral("a\nb\nc"), QStringLiteral("a\nx\nc"))),
              (QStringList {QStringLiteral(" a"), QStringLiteral("-b"), QStringLiteral("+x"), QStringLiteral(" c")}));
    // An empty text counts as one empty line, so two empty texts share a context line, and going
    // from empty to x removes that line before adding the new one.
    EXPECT_EQ(texts(DiffText::between(QString(), QString())), QStringList {QStringLiteral(" ")});
    EXPECT_EQ(texts(DiffText::between(QString(), QStringLiteral("x"))),
              (QStringList {QStringLiteral("-"), QStringLiteral("+x")}));
    // A changed block lists all its old lines before its new ones.
    EXPECT_EQ(diffKinds(DiffText::between(QStringLiteral("k\n1\n2\nk"), QStringLiteral("k\n3\n4\nk"))), " --++ ");
    EXPECT_EQ(diffKinds(DiffText::between(QStringLiteral("a\nb"), QStringLiteral("b\na"))), "- +");

    // The lines repeat with a period of three (l0, l1, l2, l0), so equal lines occur all over both
    // texts.
    const auto numbered = [](int count, const char* prefix) {
        QStringList lines;
        for (int i = 0; i < count; ++i)
            lines << QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(i % 3);
        return lines.join(QLatin1Char('\n'));
    };
    // With 501 lines against 500 nothing is aligned, though the first 500 are equal: all old lines
    // are removed, then all new ones added, 1001 in total. At 500 against 500 the texts are still
    // matched line by line.
    const auto capped = DiffText::between(numbered(501, "l"), numbered(500, "l"));
    EXPECT_EQ(capped.size(), 1001);
    EXPECT_EQ(diffKinds(capped), std::string(501, '-') + std::string(500, '+'));
    const auto aligned = DiffText::between(numbered(500, "l"), numbered(500, "l"));
    EXPECT_EQ(diffKinds(aligned), std::string(500, ' '));
}
