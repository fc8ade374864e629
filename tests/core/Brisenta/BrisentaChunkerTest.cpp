#include "core/Brisenta/BrisentaChunker.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace mirovanti;

namespace {

// The body is left out, so tests that care about it call the chunker directly. The defaulted
// comparison lets whole vectors be compared, which checks the order and number of chunks too.
struct ChunkHead {
    QString title;
    QString span;
    BrisentaChunkKind kind;
    bool operator==(const ChunkHead&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ChunkHead. Without it a failed comparison would not print readable heads.
void PrintTo(const ChunkHead& head, std::ostream* out)
{
    *out << head.title.toStdString() << " " << head.span.toStdString() << " " << toString(head.kind).toStdString();
}

std::vector<ChunkHead> chunkHeads(const QString& rel, const QString& content)
{
    std::vector<ChunkHead> heads;
    for (const BrisentaRawChunk& chunk : BrisentaChunker::chunk(rel, content))
        heads.push_back({ chunk.title, chunk.span, chunk.kind });
    return heads;
}

// `count` lines, each "line N" (1-based), with the given 0-based lines replaced.
QString chunkFile(int count, const std::map<int, QString>& replaced = {})
{
    // Joined without a final line feed, so the text has exactly `count` lines: chunkFile(3) spans
    // 1-3. A replacement at or beyond `count` is silently unused.
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        const auto found = replaced.find(i);
        lines.append(found != replaced.end() ? found->second : QStringLiteral("line %1").arg(i + 1));
    }
    return lines.join(QLatin1Char('\n'));
}

const BrisentaChunkKind board = BrisentaChunkKind::artboard;
const QString dash = QStringLiteral(" \u2014 ");

} // namespace

TEST(BrisentaChunkerTest, TheFileNameDecidesTheCutting)
{
    // An empty list means the file yields no chunks. A backslash separates folders just like a
    // slash, the extension is matched by case, and PROJECT.md and MEMORY.md get fixed titles
    // instead of their base names.
    const struct {
        const char* rel;
        std::vector<ChunkHead> heads;
    } cases[] = {
        { "pages\\Home.tsx", { { "Home — part 1", "1-3", board } } },
        { "sub/Design-System.tsx", { { "Design-System — part 1", "1-3", board } } },
        { "_design/.index/x.md", {} },
        { ".index/a.md", {} },
        { "logo.svg", {} },
        { "Home.TSX", {} },
        { "_design/CODEBASE.md", { { "CODEBASE", "1-3", BrisentaChunkKind::brief } } },
        { "_design/PROJECT.md", { { "Project brief", "1-3", BrisentaChunkKind::brief } } },
        { "MEMORY.md", { { "Design decisions", "1-3", BrisentaChunkKind::decision } } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(chunkHeads(QString::fromUtf8(c.rel), chunkFile(3)), c.heads) << c.rel;
}

TEST(BrisentaChunkerTest, AnArtboardWithoutLabelsIsCutIntoWindowsOf120Lines)
{
    EXPECT_EQ(chunkHeads("Home.tsx", chunkFile(250)),
        (std::vector<ChunkHead> { { "Home — part 1", "1-120", board }, { "Home — part 2", "121-240", board },
            { "Home — part 3", "241-250", board } }));
    std::map<int, QString> blank;
    for (int i = 120; i < 240; ++i)
        blank[i] = QString();
    EXPECT_EQ(chunkHeads("Home.tsx", chunkFile(250, blank)),
        (std::vector<ChunkHead> { { "Home — part 1", "1-120", board }, { "Home — part 2", "241-250", board } }));
    EXPECT_TRUE(chunkHeads("Home.tsx", QStringLiteral("  \n\t\n")).empty());
    EXPECT_EQ(
        chunkHeads("Home.tsx", QStringLiteral("x\n")), (std::vector<ChunkHead> { { "Home — part 1", "1-2", board } }))
        << "a last line feed makes an empty last line";
}

TEST(BrisentaChunkerTest, LabelsCloserThanThreeLinesMakeOneAnchor)
{
    const QString label = QStringLiteral("<section>");
    EXPECT_EQ(chunkHeads("Home.tsx", chunkFile(20, { { 10, label }, { 11, label }, { 12, label } })),
        (std::vector<ChunkHead> { { "Home — Section", "1-20", board } }));
    EXPECT_EQ(chunkHeads("Home.tsx", chunkFile(20, { { 10, label }, { 13, label } })),
        (std::vector<ChunkHead> { { "Home — Section", "1-13", board }, { "Home — Section", "14-20", board } }));
    EXPECT_EQ(chunkHeads("Home.tsx", chunkFile(20, { { 10, label }, { 12, label }, { 14, label } })),
        (std::vector<ChunkHead> { { "Home — Section", "1-14", board }, { "Home — Section", "15-20", board } }));
    EXPECT_EQ(chunkHeads("Home.tsx", chunkFile(60, { { 40, QStringLiteral("<footer>") } })),
        (std::vector<ChunkHead> { { "Home — Footer", "1-60", board } }));
}

TEST(BrisentaChunkerTest, SectionLabelsComeFromRuleCommentsAndStructuralTags)
{
    // Tags count up to 8 spaces of indent and not at 9, while a rule comment is found at 20. A
    // `//` comment needs rule characters around its text; a JSX comment does not.
    const struct {
        const char* line;
        const char* label; // none when null
    } cases[] = {
        { "{/* ── Hero ── */}", "Hero" },
        { "      <div>{/* Pricing */}</div>", "Pricing" },
        { "{/*── Plans ──*/}", "Plans" },
        { "{/* ══ — Tiers — ══ */}", "— Tiers —" },
        { "{/* open without close", nullptr },
        { "// ── Footer ──", "Footer" },
        { "// Footer", nullptr },
        { "// ──────", nullptr },
        { "                    // ── Deep ──", "Deep" },
        { "        <section className=\"x\">", "Section" },
        { "         <section>", nullptr },
        { "\t<header>", "Header" },
        { "<navbar>", "Navigation" },
        { "<main>", "Main" },
        { "<aside>", "Sidebar" },
        { "<Section>", nullptr },
        { "<div>", nullptr },
    };
    for (const auto& c : cases) {
        // The label is on the second of two lines, so there is one chunk either way and only its
        // title shows whether the label was recognised.
        const auto heads = chunkHeads("Home.tsx", QStringLiteral("import x;\n") + QString::fromUtf8(c.line));
        const QString expected
            = c.label ? QStringLiteral("Home") + dash + QString::fromUtf8(c.label) : QStringLiteral("Home — part 1");
        ASSERT_EQ(heads.size(), 1u) << c.line;
        EXPECT_EQ(heads[0].title, expected) << c.line;
    }
}

TEST(BrisentaChunkerTest, TheDesignSystemIsCutIntoItsPanels)
{
    const QString content = QStringLiteral("import x;\n"
                                           "<Panel title=\"Buttons\">\n"
                                           "  a\n"
                                           "  <Panel title=\"   \">\n"
                                           "<Panel>\n"
                                           "<Panel subtitle=\"x\" title=\"y\">\n"
                                           "<Panel title=\"open");
    const auto heads = chunkHeads("design-system.tsx", content);
    EXPECT_EQ(heads,
        (std::vector<ChunkHead> { { "Buttons", "2-3", BrisentaChunkKind::component },
            { "Panel 2", "4-4", BrisentaChunkKind::component }, { "Panel 3", "5-5", BrisentaChunkKind::component },
            { "x", "6-6", BrisentaChunkKind::component }, { "Panel 5", "7-7", BrisentaChunkKind::component } }));
    EXPECT_EQ(
        BrisentaChunker::chunk("design-system.tsx", content)[0].body, QStringLiteral("<Panel title=\"Buttons\">\n  a"));
    // With no panel in it, the same file name is cut like an artboard.
    EXPECT_EQ(chunkHeads("ui/design-system.tsx", QStringLiteral("<footer>")),
        (std::vector<ChunkHead> { { "design-system — Footer", "1-1", board } }));
}

TEST(BrisentaChunkerTest, AFoundationsChunkNeedsMoreThan200Characters)
{
    for (const int length : { 200, 201 }) {
        // The last character takes two bytes in UTF-8, so 200 characters are 201 bytes: the limit
        // counts characters. The line feeds after it must not count either, or 200 would pass as
        // well.
        const QString preamble = QString(length - 1, QLatin1Char('a')) + QStringLiteral("é");
        const auto heads = chunkHeads("design-system.tsx", preamble + QStringLiteral("\n\n<Panel title=\"B\">"));
        ASSERT_FALSE(heads.empty());
        EXPECT_EQ(heads.size(), length == 201 ? 2u : 1u) << length;
        if (length == 201)
            EXPECT_EQ(heads[0], (ChunkHead { "design system — foundations", "1-2", BrisentaChunkKind::component }));
    }
}

TEST(BrisentaChunkerTest, MarkdownIsCutAtItsSecondLevelHeadings)
{
    // A second-level heading with nothing below it gives no chunk. The text before the first one
    // takes its title from the top-level heading.
    EXPECT_EQ(chunkHeads("MEMORY.md", QStringLiteral("# Decisions\nwhy\n## Colour\nEmerald wins.\n## Empty\n")),
        (std::vector<ChunkHead> {
            { "Decisions", "1-2", BrisentaChunkKind::decision }, { "Colour", "3-4", BrisentaChunkKind::decision } }));
    EXPECT_EQ(chunkHeads("MEMORY.md", QStringLiteral("## Empty\n")), std::vector<ChunkHead>());
    EXPECT_EQ(chunkHeads("MEMORY.md", QStringLiteral("no headings\nat all")),
        (std::vector<ChunkHead> { { "Design decisions", "1-2", BrisentaChunkKind::decision } }));
    // An indented heading and one without text do not cut, so all four lines stay together under
    // the file's base name.
    EXPECT_EQ(chunkHeads("notes.md", QStringLiteral(" ## not a heading\n##\n## \nbody")),
        (std::vector<ChunkHead> { { "notes", "1-4", BrisentaChunkKind::brief } }));
    EXPECT_TRUE(chunkHeads("notes.md", QStringLiteral(" \n\n")).empty());
    // Index 1 is the Colour chunk because a lone top-level heading still makes a chunk of its own.
    // The final line feed is not part of the body.
    EXPECT_EQ(BrisentaChunker::chunk("MEMORY.md", QStringLiteral("# D\n\n## Colour\nEmerald wins.\n"))[1].body,
        QStringLiteral("## Colour\nEmerald wins."));
}
