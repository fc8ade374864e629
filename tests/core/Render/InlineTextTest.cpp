/*
 * Checks how inline Markdown becomes plain text with a list of runs over it, each carrying its
 * intents and perhaps a link, and how reading emphasis then marks the lead of each word. The
 * emphasis works in place on text that has already been parsed, so its expected runs are split
 * both by markup and by word leads. Both parts are compared through one printed form of the runs.
 */
#include "core/Render/InlineText.h"
#include "core/Render/ReadingEmphasis.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// "text[intents]" per run: e=emphasis, s=strong, c=code, x=strikethrough, @link.
std::string inlineRuns(const InlineText& text)
{
    std::string out;
    for (const auto& run : text.runs) {
        // A run holds only a start and a length, so its words are cut from the shared text here
        // and a wrong offset shows up as wrong words. The letters are added in a fixed order,
        // which is why bold italic always reads "es".
        out += "«" + text.text.mid(run.start, run.length).toStdString() + "»";
        if (run.intents & InlineText::emphasized)
            out += 'e';
        if (run.intents & InlineText::stronglyEmphasized)
            out += 's';
        if (run.intents & InlineText::code)
            out += 'c';
        if (run.intents & InlineText::strikethrough)
            out += 'x';
        if (!run.link.isEmpty())
            out += "@" + run.link.toStdString();
    }
    return out;
}

// A failed parse prints a word of its own, because an empty text has no runs and prints nothing.
std::string inlineOf(const char* markdown)
{
    const auto text = InlineText::fromMarkdown(QString::fromUtf8(markdown));
    return text ? inlineRuns(*text) : std::string("failed");
}

} // namespace

TEST(InlineText, ReadsInlineMarkupOnly)
{
    struct Case {
        const char* markdown;
        const char* runs;
    };
    const Case cases[] = {
        {"plain words", "«plain words»"},
        {"a *b* **c** ~~d~~ `e`", "«a »«b»e« »«c»s« »«d»x« »«e»c"},
        {"***both***", "«both»es"},
        {"see [docs](https://x.org/a) now", "«see »«docs»@https://x.org/a« now»"},
        {"[**bold link**](http://a)", "«bold link»s@http://a"},
        {"<https://auto.link>", "«https://auto.link»@https://auto.link"},
        {"`a  b`", "«a  b»c"},
        {"~one~ tilde", "«~one~ tilde»"},
        {"a &amp; b", "«a & b»"},
        {"<b>tag</b>", "«<b>tag</b>»"},
        {"\\*not em\\*", "«*not em*»"},
        // Block syntax stays text.
        {"# not heading", "«# not heading»"},
        {"- not a list", "«- not a list»"},
        {"1. not a list", "«1. not a list»"},
        {"> not a quote", "«> not a quote»"},
        {"---", "«---»"},
        {"    indented `x`", "«    indented »«x»c"},
        {"issue #", "«issue #»"},
        {"C# and F# `#`", "«C# and F# »«#»c"},
        {"a    b  *c*", "«a    b  »«c»e"},
        {"**unclosed", "«**unclosed»"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(inlineOf(c.markdown), c.runs) << c.markdown;
}

TEST(InlineText, ManyTextsReadInOnePassAsOneByOne)
{
    const QStringList texts {QStringLiteral("a *b*"), QStringLiteral("plain"), QStringLiteral("# hash"),
                             QStringLiteral("[x](http://y) `z`"), QString(), QStringLiteral("two\nlines *x*"),
                             QStringLiteral("  lead **s** #"), QStringLiteral("**open")};
    // The batch must keep one result per text, in order, including the empty text and the one that
    // gets no value; otherwise the comparison by index below would pair the wrong texts.
    const auto batch = InlineText::fromMarkdown(texts);
    ASSERT_EQ(batch.size(), texts.size());
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (texts[i].contains(QLatin1Char('\n'))) {
            EXPECT_FALSE(batch[i].has_value()); // shown as written
            continue;
        }
        ASSERT_TRUE(batch[i].has_value()) << i;
        EXPECT_EQ(*batch[i], *InlineText::fromMarkdown(texts[i])) << i;
    }
    // The spaces in front and the lone # at the end must survive. Comparing with the single read
    // would miss a loss that both ways of reading share.
    EXPECT_EQ(inlineRuns(*batch[6]), "«  lead »«s»s« #»");
}

TEST(ReadingEmphasis, LeadLengths)
{
    // The index is the length of the word: 7 letters give a lead of 3, 10 still give 4, and a
    // single letter gives none.
    const int expected[] = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4, 5, 5, 6};
    for (int n = 0; n < 14; ++n)
        EXPECT_EQ(ReadingEmphasis::lead(n), expected[n]) << n;
}

TEST(ReadingEmphasis, BoldsTheLeadOfEachWord)
{
    struct Case {
        const char* markdown;
        const char* runs;
    };
    // An apostrophe, a hyphen and a change of run each end a word: "pa*rt*ly" is read as three
    // words of two letters, each with a lead of one. Digits count towards the length, so "abc123"
    // has six characters and a lead of three, yet "3D" gets no lead. Code and text that is already
    // bold stay as they are, and both halves of a split link keep its target.
    const Case cases[] = {
        {"Reading emphasis helps", "«Rea»s«ding »«emph»s«asis »«he»s«lps»"},
        {"a I an", "«a I »«a»s«n»"},
        {"3D abc123", "«3D »«abc»s«123»"},
        {"don't well-known", "«d»s«on't »«we»s«ll-»«kn»s«own»"},
        {"**bold** `code` *italic*", "«bold»s« »«code»c« »«ita»es«lic»e"},
        {"pa*rt*ly", "«p»s«a»«r»es«t»e«l»s«y»"},
        {"", ""},
        {"1 + 2 = 3", "«1 + 2 = 3»"},
        {"\u00e9t\u00e9 \u0645\u0631\u062d\u0628\u0627", "«é»s«té »«مر»s«حبا»"},
        {"[link text](https://a.b)", "«li»s@https://a.b«nk »@https://a.b«te»s@https://a.b«xt»@https://a.b"},
    };
    for (const Case& c : cases) {
        auto text = *InlineText::fromMarkdown(QString::fromUtf8(c.markdown));
        const QString before = text.text;
        ReadingEmphasis::apply(text);
        EXPECT_EQ(text.text, before) << c.markdown;
        EXPECT_EQ(inlineRuns(text), c.runs) << c.markdown;
    }
}
