// Cutting knowledge pages into cleaned, titled chunks.
#include "core/Design/DesignKnowledgeChunker.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// The library and url are copied to every chunk. The third value is the title used when a page has
// none of its own.
const DesignKnowledgeChunker::Page docPage {QStringLiteral("gsap"), QStringLiteral("https://gsap.com/docs/page"),
                                            QStringLiteral("docs/page")};

// Gives exactly the requested number of characters in lines of 60, without a blank line, so it
// offers no place to split. For 90 that is 60 letters, a line break and 29 letters.
QString filler(int characters, QChar letter = u'x')
{
    QString text;
    while (text.size() < characters)
        text += QString(qMin(60, characters - int(text.size())), letter) + (text.size() + 61 <= characters ? "\n" : "");
    return text.left(characters);
}

// Paragraphs of 80 characters, each followed by a blank line.
QString paragraphs(int characters)
{
    QString text;
    // Overshoots to whole paragraphs of 82 characters: for 9000 it stops at 110 paragraphs, which
    // is 9020 before the trim.
    while (text.size() < characters)
        text += QString(80, u'p') + QStringLiteral("\n\n");
    // Drops the blank line after the last paragraph, so that 9000 gives 9018 and 5000 gives
    // exactly 5000.
    return text.trimmed();
}

// Keeps the order of the chunks, so comparing the whole list also checks how many there are.
QStringList titles(const std::vector<DesignKnowledgeChunk>& chunks)
{
    QStringList result;
    for (const DesignKnowledgeChunk& c : chunks)
        result.append(c.title);
    return result;
}

QStringList bodies(const std::vector<DesignKnowledgeChunk>& chunks)
{
    QStringList result;
    for (const DesignKnowledgeChunk& c : chunks)
        result.append(c.body);
    return result;
}

// One page and what it should be cut into. Titles and bodies run in parallel, one entry per chunk.
struct ChunkerCase {
    const char* name;
    QString text;
    DesignKnowledgeChunker::Page page;
    QStringList titles;
    QStringList bodies;
    // Tags and kind are single values because every chunk of a page carries the same ones.
    QString tags;
    QString kind;
};

std::vector<ChunkerCase> chunkerCases()
{
    // Sections of this length stand as chunks of their own. A section with 90 characters of text
    // is instead merged into the next one, which then gives the title.
    const QString a = filler(300, u'a');
    const QString b = filler(300, u'b');
    // Put before the body of each chunk of a paid page, not only the first, because a chunk may be
    // read without the rest of its page.
    const QString warning = QStringLiteral("\u26A0 Motion+ (paid membership) only — not available in the free "
                                           "`motion` package or the design preview.\n\n");
    // A title is the page title followed by the headings above the chunk: "### npm" goes under
    // Install, and "## Usage" then replaces both. The "# Page" line moves into the title and
    // leaves the body. Headings with four marks, indented ones and those in a code fence are plain
    // text. Entities are decoded in titles and in the description but stay as they are in the
    // body. Front matter that never closes is treated as body, and a page with nothing but a title
    // gives no chunks.
    return {
        {"FallbackTitleAndDocKind", QStringLiteral("Just text."), docPage, {"docs/page"}, {"Just text."}, "", "doc"},
        {"GuideKindWithoutFrontMatter", QStringLiteral("Just text."),
         {QStringLiteral("guide"), std::nullopt, QStringLiteral("g")}, {"g"}, {"Just text."}, "", "guide"},
        {"FrontMatterTitleIsCleaned",
         QStringLiteral("---\ntitle: \"ScrollTrigger | GSAP | Docs &amp; Learning\"\ntags: [scroll, pin]\nkind: recipe\n---\nBody."),
         docPage, {"ScrollTrigger"}, {"Body."}, "scroll, pin", "recipe"},
        {"UnclosedFrontMatterIsBody", QStringLiteral("---\ntitle: x\nBody."), docPage, {"docs/page"},
         {"---\ntitle: x\nBody."}, "", "doc"},
        {"HeadingPaths",
         QStringLiteral("# Page\n## Install\n") + a + QStringLiteral("\n### npm\n") + a + QStringLiteral("\n## Usage\n") + b,
         docPage, {"Page \u203A Install", "Page \u203A Install \u203A npm", "Page \u203A Usage"},
         {"## Install\n" + a, "### npm\n" + a, "## Usage\n" + b}, "", "doc"},
        {"ShortSectionsMerge",
         QStringLiteral("# Page\n## One\n") + filler(90) + QStringLiteral("\n## Two\n") + filler(290, u'y'), docPage,
         {"Page \u203A Two"}, {"## One\n" + filler(90) + "\n\n## Two\n" + filler(290, u'y')}, "", "doc"},
        {"HeadingInsideFenceAndIndentedHeadingAreText",
         QStringLiteral("```js\n## not a heading\n```\n  ## indented\n#### four"), docPage, {"docs/page"},
         {"```js\n## not a heading\n```\n  ## indented\n#### four"}, "", "doc"},
        {"HeadingAnchorAndCodeMarksGo",
         QStringLiteral("# T\n## `gsap.to()`[\u200B](#gsap-to)\nx"), docPage, {"T \u203A gsap.to()"},
         {"## gsap.to()\nx"}, "", "doc"},
        {"NewsletterEndsThePage", QStringLiteral("Kept.\n\\> Newsletter\nGone.\n## Later\nGone too."), docPage,
         {"docs/page"}, {"Kept."}, "", "doc"},
        {"MotionScoreAndPromotionRemoved",
         QStringLiteral("Kept.\n1. A\n\n2. S\n\\> MotionScore for Agents\nBuy it.\n[Get the AI Kit](/kit)\nAfter."),
         docPage, {"docs/page"}, {"Kept.\nAfter."}, "", "doc"},
        {"JsonLdRemovedWithItsFences",
         QStringLiteral("Before.\n```json\n{\"@context\": \"https://schema.org\"}\n```\nAfter.\n```json\n{\"a\": 1}\n```"),
         docPage, {"docs/page"}, {"Before.\nAfter.\n```json\n{\"a\": 1}\n```"}, "", "doc"},
        {"FurnitureLinesDropped",
         QStringLiteral("Copy codeCopy code\n[Motion](https://motion.dev/)\n[Motion+Motion+](https://motion.dev/plus)\nText."),
         docPage, {"docs/page"}, {"Text."}, "", "doc"},
        {"MotionPlusMarked",
         QStringLiteral("---\ntags: x\n---\nThis feature is available with [Motion+](https://motion.dev/plus).\n## A\n")
             + a + QStringLiteral("\n## B\n") + b,
         docPage, {"docs/page \u203A A", "docs/page \u203A B"},
         {warning + "This feature is available with [Motion+](https://motion.dev/plus).\n\n## A\n" + a,
          warning + "## B\n" + b},
         "x motionplus paid", "doc"},
        {"DescriptionOnTheFirstChunkOnly",
         QStringLiteral("---\ndescription: Tom &amp; Jerry\n---\n## A\n") + a + QStringLiteral("\n## B\n") + b, docPage,
         {"docs/page \u203A A", "docs/page \u203A B"}, {"Tom & Jerry\n\n## A\n" + a, "## B\n" + b}, "", "doc"},
        {"EntitiesInBodyStay", QStringLiteral("Fish &amp; chips"), docPage, {"docs/page"}, {"Fish &amp; chips"}, "",
         "doc"},
        {"NothingLeftGivesNoChunks", QStringLiteral("# Only a title\n\n"), docPage, {}, {}, "", "doc"},
    };
}

class ChunkerTable : public ::testing::TestWithParam<ChunkerCase> {};

TEST_P(ChunkerTable, CutsThePageAsExpected)
{
    const ChunkerCase& c = GetParam();
    const std::vector<DesignKnowledgeChunk> chunks = DesignKnowledgeChunker::chunk(c.text, c.page);
    EXPECT_EQ(titles(chunks), c.titles);
    EXPECT_EQ(bodies(chunks), c.bodies);
    // What describes the page as a whole must be the same on every chunk, however many the page
    // gives.
    for (const DesignKnowledgeChunk& chunk : chunks) {
        EXPECT_EQ(chunk.tags, c.tags);
        EXPECT_EQ(chunk.kind, c.kind);
        EXPECT_EQ(chunk.library, c.page.library);
        EXPECT_EQ(chunk.url, c.page.url);
    }
}

// The row's name becomes part of the test's name, so it has to be unique and consist of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(DesignKnowledgeChunker, ChunkerTable, ::testing::ValuesIn(chunkerCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DesignKnowledgeChunker, LongSectionsSplitAtTheFirstBlankLineAfterTheLimit)
{
    // The text is 110 paragraphs, 9018 characters. Two cuts leave parts of 49, 49 and 12
    // paragraphs.
    const QString text = paragraphs(9000);
    const QStringList parts = DesignKnowledgeChunker::split(text);
    // An ASSERT, because the parts are indexed below.
    ASSERT_EQ(parts.size(), 3);
    // 82 characters a paragraph with its blank line: the first blank line at or past 4000.
    EXPECT_EQ(parts[0].size(), 49 * 82 - 2);
    // The limit counts from the start of the new part and not from the start of the text. The
    // blank line after paragraph 48 begins at 3934, still short of 4000, and the one after
    // paragraph 49 at 4016.
    EXPECT_EQ(parts[1].size(), 49 * 82 - 2);
    // A cut removes only the blank line itself, so joining the parts with one restores the text.
    EXPECT_EQ(parts.join(QStringLiteral("\n\n")), text);
    // Blank lines within a fence are no place to cut, or a code sample would be torn in two. The
    // 5000 characters therefore stay in one part, and the cut comes after the closing fence.
    const QString fenced = QStringLiteral("```\n") + paragraphs(5000) + QStringLiteral("\n```\n\ntail");
    EXPECT_EQ(DesignKnowledgeChunker::split(fenced).size(), 2);
    EXPECT_EQ(DesignKnowledgeChunker::split(fenced).last(), QStringLiteral("tail"));
    // A text of exactly 4000 characters comes back whole.
    EXPECT_EQ(DesignKnowledgeChunker::split(QString(4000, u'z')), QStringList {QString(4000, u'z')});
}

TEST(DesignKnowledgeChunker, FrontMatterValuesAndHeadings)
{
    // Keys and values are trimmed and the quotes go. Lines without a colon or without a key are
    // skipped, a repeated key keeps its last value, and only the first colon separates, so the url
    // stays intact. A line that merely begins with three dashes also closes the block.
    const auto front = DesignKnowledgeChunker::frontmatter(
        QStringLiteral("---\n key : \"v\"\nno colon\n: empty key\nkey: later\nurl: https://a/b\n--- rest\nbody"));
    EXPECT_EQ(front.values, (std::map<QString, QString> {{"key", "later"}, {"url", "https://a/b"}}));
    EXPECT_EQ(front.body, QStringLiteral("body"));
    // The closing line may be the end of the text, which leaves an empty body.
    EXPECT_EQ(DesignKnowledgeChunker::frontmatter(QStringLiteral("---\na: b\n---")).body, QString());
    using Heading = DesignKnowledgeChunker::Heading;
    EXPECT_EQ(DesignKnowledgeChunker::heading(QStringLiteral("### **Bold** &lt;x&gt;")), (Heading {3, "Bold <x>"}));
    // Too many marks, no text, a tab for the space, no space, an indent, and a heading with
    // nothing left once its backticks are gone.
    for (const char* none : {"####### seven", "##", "##\ttab", "#x", " # indented", "## ``"})
        EXPECT_EQ(DesignKnowledgeChunker::heading(QString::fromUtf8(none)), std::nullopt) << none;
    // Decoding goes over the text once: "&amp;lt;" becomes "&lt;" and is not decoded again to "<".
    EXPECT_EQ(DesignKnowledgeChunker::decodeEntities(QStringLiteral("&amp;lt;&#x27;&quot;")), QStringLiteral("&lt;'\""));
    // Counts characters as a reader sees them: the e and its combining accent are one, so three
    // code units give 2.
    EXPECT_EQ(DesignKnowledgeChunker::characterCount(QStringLiteral("e\u0301a")), 2);
}

} // namespace
