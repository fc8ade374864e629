/*
 * Checks how Markdown text is cut into a flat list of blocks, where nesting survives only as a
 * depth number on list items. The helpers for bold leads, numbered items, table lines and
 * indentation are also tested by themselves, which pins down edge cases that the block table only
 * touches. The last test covers the plain wording of a whole reply, with block and inline marks
 * removed. Block results are compared twice, first as printed text and then by value.
 */
#include "core/Render/MarkdownBlocks.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

using B = MarkdownBlocks;
using Blocks = QList<MarkdownBlocks::Block>;

// Prints blocks for readable failure messages. A table shows only its header and its number of
// rows, so differing cells or alignments print the same and need the comparison by value.
std::string describeBlocks(const Blocks& blocks)
{
    std::string out;
    for (const auto& block : blocks) {
        std::visit(
            [&](const auto& b) {
                using T = std::decay_t<decltype(b)>;
                // The chain ends in an else that prints "rule", so a new block type would compile
                // and pass for a rule until it gets a branch of its own.
                if constexpr (std::is_same_v<T, B::Heading>)
                    out += "heading(" + std::to_string(b.level) + ", «" + b.text.toStdString() + "»)";
                else if constexpr (std::is_same_v<T, B::Paragraph>)
                    out += "paragraph(«" + b.text.toStdString() + "»)";
                else if constexpr (std::is_same_v<T, B::Bullet>)
                    out += "bullet(" + std::to_string(b.depth) + ", «" + b.text.toStdString() + "»)";
                else if constexpr (std::is_same_v<T, B::Task>)
                    out += std::string("task(") + (b.done ? "done" : "open") + ", " + std::to_string(b.depth) + ", «"
                        + b.text.toStdString() + "»)";
                else if constexpr (std::is_same_v<T, B::Numbered>)
                    out += "numbered(" + std::to_string(b.index) + ", " + std::to_string(b.depth) + ", «"
                        + b.text.toStdString() + "»)";
                else if constexpr (std::is_same_v<T, B::Quote>)
                    out += "quote(«" + b.text.toStdString() + "»)";
                else if constexpr (std::is_same_v<T, B::Code>)
                    out += "code(" + b.language.toStdString() + ", «" + b.content.toStdString() + "»)";
                else if constexpr (std::is_same_v<T, B::Table>)
                    out += "table(" + b.header.join(QLatin1Char('|')).toStdString() + "; "
                        + std::to_string(b.rows.size()) + " rows)";
                else
                    out += "rule";
            },
            block);
        out += " ";
    }
    return out;
}

} // namespace

// The cases fix which form wins when a line could be read in several ways. Exactly three dashes,
// stars or underscores make a rule, while four dashes are text and spaced stars are a bullet. A
// task needs words after its box, so "- [x]" alone is a bullet holding "[x]". Inside a fence no
// other form applies, and headings, pipes and blank lines are kept verbatim.
TEST(MarkdownBlocks, LineFormsInTheirOrder)
{
    struct Case {
        const char* name;
        QString text;
        Blocks expected;
    };
    // A fence left open at the end of the text still gives its lines as code, but gives no block
    // when it has none; a closed empty fence does give one. A table needs at least one row below
    // its separator, otherwise the header line becomes a paragraph and the separator disappears.
    // Rows keep their own number of cells, here four and one under three columns. A paragraph that
    // opens with bold words is split into a level 4 heading and the rest, also when a line break
    // separates the two.
    const QList<Case> cases = {
        {"empty text", QString(), {}},
        {"soft break joins", QStringLiteral("Hello\nworld"), {B::Paragraph {QStringLiteral("Hello world")}}},
        {"blank line splits", QStringLiteral("Hello\n\nworld"),
         {B::Paragraph {QStringLiteral("Hello")}, B::Paragraph {QStringLiteral("world")}}},
        {"CR LF ends two lines", QStringLiteral("Hello\r\nworld"),
         {B::Paragraph {QStringLiteral("Hello")}, B::Paragraph {QStringLiteral("world")}}},
        {"line separator ends a line", QStringLiteral("a\u2028b\u2029\u2029c"),
         {B::Paragraph {QStringLiteral("a b")}, B::Paragraph {QStringLiteral("c")}}},
        {"heading ends a paragraph", QStringLiteral("text\n# Title"),
         {B::Paragraph {QStringLiteral("text")}, B::Heading {QStringLiteral("Title"), 1}}},
        {"deep heading", QStringLiteral("####### deep"), {B::Heading {QStringLiteral("deep"), 7}}},
        {"heading without space keeps closing marks", QStringLiteral("#Intro ##"), {B::Heading {QStringLiteral("Intro ##"), 1}}},
        {"marks alone", QStringLiteral("###"), {B::Heading {QString(), 3}}},
        {"rule", QStringLiteral("---"), {B::Rule {}}},
        {"rules of stars and underscores", QStringLiteral("***\n___"), {B::Rule {}, B::Rule {}}},
        {"four dashes are text", QStringLiteral("----"), {B::Paragraph {QStringLiteral("----")}}},
        {"spaced stars are a bullet", QStringLiteral("* * *"), {B::Bullet {QStringLiteral("* *"), 0}}},
        {"plus is no bullet", QStringLiteral("+ item"), {B::Paragraph {QStringLiteral("+ item")}}},
        {"bullet depths", QStringLiteral("- a\n  - b\n\t- c\n            - d\n   - e"),
         {B::Bullet {QStringLiteral("a"), 0}, B::Bullet {QStringLiteral("b"), 1}, B::Bullet {QStringLiteral("c"), 2},
          B::Bullet {QStringLiteral("d"), 3}, B::Bullet {QStringLiteral("e"), 1}}},
        {"bullet dot", QStringLiteral("\u2022 dot"), {B::Bullet {QStringLiteral("dot"), 0}}},
        {"bullet keeps extra spaces", QStringLiteral("-   wide"), {B::Bullet {QStringLiteral("  wide"), 0}}},
        {"tasks", QStringLiteral("- [X] shipped\n* [ ]  open\n- [\u00d7] crossed\n- [x]"),
         {B::Task {QStringLiteral("shipped"), true, 0}, B::Task {QStringLiteral(" open"), false, 0},
          B::Task {QStringLiteral("crossed"), true, 0}, B::Bullet {QStringLiteral("[x]"), 0}}},
        {"numbered", QStringLiteral("1) first\n10. tenth\n  3. nested"),
         {B::Numbered {QStringLiteral("first"), 1, 0}, B::Numbered {QStringLiteral("tenth"), 10, 0},
          B::Numbered {QStringLiteral("nested"), 3, 1}}},
        {"not numbered", QStringLiteral("2.0 release"), {B::Paragraph {QStringLiteral("2.0 release")}}},
        {"quotes one per line", QStringLiteral("> a\n> b\n>\n> > c\n>text"),
         {B::Quote {QStringLiteral("a")}, B::Quote {QStringLiteral("b")}, B::Quote {QString()},
          B::Quote {QStringLiteral("> c")}, B::Paragraph {QStringLiteral(">text")}}},
        {"fence with language", QStringLiteral("```diff\n+a\n```"), {B::Code {QStringLiteral("+a"), QStringLiteral("diff")}}},
        {"four backticks", QStringLiteral("````\nx\n```"), {B::Code {QStringLiteral("x"), QStringLiteral("`")}}},
        {"fence keeps lines verbatim", QStringLiteral("```\n  # Title\n| a | b |\n\n- x\n``` trailing"),
         {B::Code {QStringLiteral("  # Title\n| a | b |\n\n- x"), QString()}}},
        {"empty fence", QStringLiteral("```\n```"), {B::Code {QString(), QString()}}},
        {"unclosed fence keeps its lines", QStringLiteral("text\n```py\nprint(1)"),
         {B::Paragraph {QStringLiteral("text")}, B::Code {QStringLiteral("print(1)"), QStringLiteral("py")}}},
        {"unclosed empty fence gives nothing", QStringLiteral("text\n```"), {B::Paragraph {QStringLiteral("text")}}},
        {"table with alignment", QStringLiteral("| a | b |\n|---|:---:|\n| 1 | 2 |"),
         {B::Table {{QStringLiteral("a"), QStringLiteral("b")}, {{QStringLiteral("1"), QStringLiteral("2")}},
                    {B::Column::leading, B::Column::center}}}},
        {"table alignments and ragged rows", QStringLiteral("x|y|z\n:--|--:|:-:\n| 1 || 3 | 4 |\n|only|\nafter"),
         {B::Table {{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")},
                    {{QStringLiteral("1"), QString(), QStringLiteral("3"), QStringLiteral("4")}, {QStringLiteral("only")}},
                    {B::Column::leading, B::Column::trailing, B::Column::center}},
          B::Paragraph {QStringLiteral("after")}}},
        {"table without rows is its header line", QStringLiteral("| a | b |\n|---|---|\n\nnext"),
         {B::Paragraph {QStringLiteral("| a | b |")}, B::Paragraph {QStringLiteral("next")}}},
        {"row without pipe ends the table and is read normally", QStringLiteral("| a |\n|---|\n| 1 |\n# After"),
         {B::Table {{QStringLiteral("a")}, {{QStringLiteral("1")}}, {B::Column::leading}},
          B::Heading {QStringLiteral("After"), 1}}},
        {"tab in separator", QStringLiteral("| a |\n|--\t-|\n| 1 |"),
         {B::Paragraph {QStringLiteral("| a | |--\t-| | 1 |")}}},
        {"bold lead", QStringLiteral("**Summary:** All checks pass."),
         {B::Heading {QStringLiteral("Summary:"), 4}, B::Paragraph {QStringLiteral("All checks pass.")}}},
        {"bold lead with dash", QStringLiteral("**Done** \u2014 merged into main."),
         {B::Heading {QStringLiteral("Done"), 4}, B::Paragraph {QStringLiteral("merged into main.")}}},
        {"bold alone stays", QStringLiteral("**Note**:"), {B::Paragraph {QStringLiteral("**Note**:")}}},
        {"bold lead over lines", QStringLiteral("**Plan**\nfirst line"),
         {B::Heading {QStringLiteral("Plan"), 4}, B::Paragraph {QStringLiteral("first line")}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describeBlocks(MarkdownBlocks::blocks(c.text)), describeBlocks(c.expected)) << c.name;
    // Compares by value what the printed form leaves out, such as the cells of a row and the
    // alignment of the columns.
    for (const Case& c : cases)
        EXPECT_TRUE(MarkdownBlocks::blocks(c.text) == c.expected) << c.name;
}

TEST(MarkdownBlocks, BoldLead)
{
    // 72 characters is the longest lead accepted; at 73 the text is left without one.
    const QString long72 = QString(72, QLatin1Char('x'));
    const QString long73 = QString(73, QLatin1Char('x'));
    // 72 flags of two code units each are still 72 characters.
    QString flags;
    // Each flag is two code points, and each of those takes two QChars, so the string has a size
    // of 288. A limit measured by QString length or by code points would turn this lead down.
    for (int i = 0; i < 72; ++i)
        flags += QStringLiteral("\U0001F1EB\U0001F1F7");
    struct Case {
        QString text;
        std::optional<MarkdownBlocks::Lead> expected;
    };
    // Spaces, dots, colons and dashes after the closing stars are skipped, so "** .:- – go" leaves
    // "go". If nothing remains after that there is no lead, which keeps a bold line without
    // further text whole. The bold part must open the text, be closed and hold more than spaces.
    // The rest keeps its own markup, as "and **b**" shows.
    const QList<Case> cases = {
        {QStringLiteral("**a** and **b**"), MarkdownBlocks::Lead {QStringLiteral("a"), QStringLiteral("and **b**")}},
        {QStringLiteral("**Step** .:- \u2013 go"), MarkdownBlocks::Lead {QStringLiteral("Step"), QStringLiteral("go")}},
        {QStringLiteral("**Note**"), std::nullopt},
        {QStringLiteral("**Note** \u2014"), std::nullopt},
        {QStringLiteral("**  ** rest"), std::nullopt},
        {QStringLiteral("**open bold"), std::nullopt},
        {QStringLiteral("plain **x** y"), std::nullopt},
        {QStringLiteral("**") + long72 + QStringLiteral("** rest"), MarkdownBlocks::Lead {long72, QStringLiteral("rest")}},
        {QStringLiteral("**") + long73 + QStringLiteral("** rest"), std::nullopt},
        {QStringLiteral("**") + flags + QStringLiteral("** rest"), MarkdownBlocks::Lead {flags, QStringLiteral("rest")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MarkdownBlocks::lead(c.text), c.expected) << c.text.toStdString();
}

TEST(MarkdownBlocks, NumberedItems)
{
    struct Case {
        const char* line;
        std::optional<MarkdownBlocks::NumberedItem> expected;
    };
    // A plain space must follow the dot or bracket: "1. " is an item with empty text, while "1."
    // and a tab after the dot are refused. The largest signed 64-bit number is accepted, and one
    // more gives no item instead of wrapping round. Only the digits 0 to 9 count, so the Arabic
    // digit and the half sign are refused. Spaces around the item's text are trimmed, unlike those
    // of a bullet, which keeps its extra ones.
    const QList<Case> cases = {
        {"3. Build", MarkdownBlocks::NumberedItem {3, QStringLiteral("Build")}},
        {"10) Ship", MarkdownBlocks::NumberedItem {10, QStringLiteral("Ship")}},
        {"7.   spaced  ", MarkdownBlocks::NumberedItem {7, QStringLiteral("spaced")}},
        {"9223372036854775807. max", MarkdownBlocks::NumberedItem {9223372036854775807LL, QStringLiteral("max")}},
        {"9223372036854775808. over", std::nullopt},
        {"1.", std::nullopt},
        {"1. ", MarkdownBlocks::NumberedItem {1, QString()}},
        {"1.Build", std::nullopt},
        {"1.\tBuild", std::nullopt},
        {"v1. x", std::nullopt},
        {"1.5 seconds", std::nullopt},
        {"\u0661. arabic", std::nullopt},
        {"\u00bd. half", std::nullopt},
        {"1: colon", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MarkdownBlocks::numberedItem(QString::fromUtf8(c.line)), c.expected) << c.line;
}

TEST(MarkdownBlocks, TableLineHelpers)
{
    EXPECT_TRUE(MarkdownBlocks::isTableSeparator(QStringLiteral("  |:--| --: |  ")));
    EXPECT_TRUE(MarkdownBlocks::isTableSeparator(QStringLiteral("-|-")));
    // Without a pipe the line is no separator, which leaves three dashes free to be a rule.
    EXPECT_FALSE(MarkdownBlocks::isTableSeparator(QStringLiteral("---")));
    // Colons alone are not enough; a separator needs dashes too.
    EXPECT_FALSE(MarkdownBlocks::isTableSeparator(QStringLiteral("|:::|")));
    EXPECT_FALSE(MarkdownBlocks::isTableSeparator(QStringLiteral("|-x-|")));
    // The outer pipes add no cells, but the empty cell between two pipes is kept, so that later
    // cells stay under their own columns.
    EXPECT_EQ(MarkdownBlocks::cells(QStringLiteral("| a || b |")),
              (QStringList {QStringLiteral("a"), QString(), QStringLiteral("b")}));
    // A backslash does not protect a pipe: the line is still cut there and the backslash stays in
    // the first cell.
    EXPECT_EQ(MarkdownBlocks::cells(QStringLiteral("a \\| b")), (QStringList {QStringLiteral("a \\"), QStringLiteral("b")}));
    using C = MarkdownBlocks::Column;
    // A colon on the left alone means the same as no colon, so the first and last columns are both
    // leading.
    EXPECT_EQ(MarkdownBlocks::columnAlignments(QStringLiteral("|:---|---:|:-:|---|")),
              (QList<C> {C::leading, C::trailing, C::center, C::leading}));
    struct Indent {
        const char* line;
        int depth;
    };
    // Two columns make one level, a tab counts as four wherever it stands, and the depth stops at
    // 3. A space, a tab and a space are 1 + 4 + 1 = 6 columns, so depth 3; a space and a tab are
    // 5, rounded down to 2. Three tabs would give 6 but are held at 3.
    for (const Indent& c : {Indent {"x", 0}, {" x", 0}, {"  x", 1}, {"   x", 1}, {"    x", 2}, {"\tx", 2},
                            {"      x", 3}, {"\t\t\tx", 3}, {" \t x", 3}, {" \tx", 2}})
        EXPECT_EQ(MarkdownBlocks::indent(QString::fromUtf8(c.line)), c.depth) << c.line;
}

TEST(MarkdownBlocks, PlainTextIsTheWordsAReplyShows)
{
    // Blocks and table cells are joined by single spaces, whatever blank lines lay between them.
    // List marks, task boxes, numbers and the table separator disappear, a rule adds nothing, and
    // a link leaves only its label. The content of a fence stays without its language. Stars that
    // never close and underscores inside a word are ordinary characters and remain.
    const struct {
        const char* markdown;
        const char* plain;
    } cases[] = {
        {"Codex says **done**.", "Codex says done."},
        {"# Plan\n\n- *first* step\n- [x] `make` it\n1. ship", "Plan first step make it ship"},
        {"| File | State |\n|---|:-:|\n| a.txt | **new** |", "File State a.txt new"},
        {"> quoted [link](https://example.com)\n\n---\n\n```sh\nls -la\n```", "quoted link ls -la"},
        {"not ** closed and a_b_c", "not ** closed and a_b_c"},
        {"   \n\n", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MarkdownBlocks::plainText(QString::fromUtf8(c.markdown)), QString::fromUtf8(c.plain)) << c.markdown;
}
