// Which sites of a turn a browser agent's reply names.

#include "app/Views/BrowserActivity/BrowserCites.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

using Step = BrowserAgentActivity::Step;

// A step with a tab that went well unless the caller says otherwise. The address is an optional of
// its own, so a test can tell "no address" (nullopt) from an address that is an empty string.
Step citedStep(const QString& host, std::optional<QUuid> tab, bool ok = true, std::optional<QString> url = std::nullopt)
{
    Step step;
    step.turn = 1;
    step.verb = QStringLiteral("Opened");
    step.host = host;
    step.tabID = tab;
    step.ok = ok;
    step.url = std::move(url);
    return step;
}

// Each call starts with an empty pattern map, so no result here leans on an earlier reply. The
// last test calls find itself, because it needs the map to live through two calls.
std::vector<BrowserCitation> cite(const QString& text, const std::vector<Step>& steps)
{
    BrowserCites::Patterns patterns;
    return BrowserCites::find(text, steps, patterns);
}

} // namespace

TEST(BrowserCites, NamesTheHostOnlyAsAWholeName)
{
    const QUuid tab = QUuid::createUuid();
    const std::vector<Step> steps = {citedStep(QStringLiteral("example.com"), tab)};
    // The host counts only where both neighbours are outside a name. A slash, colon, bracket,
    // comma, space or the text's end will do; a dot, hyphen, underscore, @ or letter will not. So
    // the full stop in "It is example.com." is enough to refuse it.
    const std::pair<const char*, bool> cases[] = {
        {"See example.com/x for more", true},
        {"Served at EXAMPLE.COM:8080 today", true},
        {"(example.com)", true},
        {"example.com, and more", true},
        {"example.com", true},
        {"at example.com now", true},
        {"It is example.com.", false},
        {"example.com-x", false},
        {"sub.example.com", false},
        {"me@example.com", false},
        {"exampleXcom", false},
        {"example.comx", false},
        {"-example.com", false},
        {"_example.com", false},
        {"\u00E9example.com", false}, // a letter of another script is a word character too
        {"example.com\u00E9", false},
        {"no site named", false},
    };
    for (const auto& [text, cited] : cases) {
        const auto found = cite(QString::fromUtf8(text), steps);
        EXPECT_EQ(found.size(), cited ? 1u : 0u) << text;
        // The size check above does not end the test, so front() is guarded against an empty
        // result.
        if (cited && !found.empty())
            EXPECT_EQ(found.front(), (BrowserCitation {QStringLiteral("example.com"), tab})) << text;
    }
}

TEST(BrowserCites, AnExactAddressCitesWhereTheHostIsNotNamed)
{
    const QUuid tab = QUuid::createUuid();
    const std::vector<Step> steps = {
        citedStep(QStringLiteral("shop.example.com"), tab, true, QStringLiteral("https://shop.example.com/Cart?id=7"))};
    EXPECT_EQ(cite(QStringLiteral("Open https://shop.example.com/Cart?id=7."), steps).size(), 1u)
        << "the host is followed by a slash anyway; the address holds";
    EXPECT_EQ(cite(QStringLiteral("xhttps://shop.example.com/Cart?id=7"), steps).size(), 1u)
        << "the address anywhere in the text";
    // Here only the address can match. In "en.example.com/Page" a dot stands before example.com,
    // which rules the host out just as in "sub.example.com".
    const std::vector<Step> pathOnly = {
        citedStep(QStringLiteral("example.com"), tab, true, QStringLiteral("en.example.com/Page"))};
    EXPECT_EQ(cite(QStringLiteral("read en.example.com/Page"), pathOnly).size(), 1u);
    EXPECT_TRUE(cite(QStringLiteral("read en.example.com/page"), pathOnly).empty()) << "letter case counts";
    // This address is present but empty. A plain "text contains address" check would be true for
    // it and cite the step.
    const std::vector<Step> emptyAddress = {citedStep(QStringLiteral("example.com"), tab, true, QString())};
    EXPECT_TRUE(cite(QStringLiteral("nothing here"), emptyAddress).empty()) << "an empty address is in every text";
}

TEST(BrowserCites, CitesEachHostOnceInTheOrderOfTheSteps)
{
    // The two steps of a.com get different tabs, so the result shows which of them was cited.
    const QUuid a1 = QUuid::createUuid(), b = QUuid::createUuid(), a2 = QUuid::createUuid();
    // The text names b.org first, yet a.com leads the result because its step does. "A.com" is the
    // same host in another case, so the first step's spelling and tab stand and a2 is dropped.
    const auto found = cite(QStringLiteral("From b.org and A.COM, then a.com again."),
                            {citedStep(QStringLiteral("a.com"), a1), citedStep(QStringLiteral("b.org"), b),
                             citedStep(QStringLiteral("A.com"), a2)});
    EXPECT_EQ(found, (std::vector<BrowserCitation> {{QStringLiteral("a.com"), a1}, {QStringLiteral("b.org"), b}}));

    // Failed, tabless and hostless steps claim nothing: a later step of the host is cited.
    const QUuid later = QUuid::createUuid();
    // If one of the first three steps took the host, the rule of one citation per host would drop
    // the last step, the one expected here.
    const auto skipped = cite(QStringLiteral("See a.com"),
                              {citedStep(QStringLiteral("a.com"), QUuid::createUuid(), false),
                               citedStep(QStringLiteral("a.com"), std::nullopt), citedStep(QString(), QUuid::createUuid()),
                               citedStep(QStringLiteral("a.com"), later)});
    EXPECT_EQ(skipped, (std::vector<BrowserCitation> {{QStringLiteral("a.com"), later}}));

    // A step whose host the reply does not name is not cited.
    const auto unnamed = cite(QStringLiteral("See https://a.com/x"),
                              {citedStep(QStringLiteral("c.net"), b), citedStep(QStringLiteral("a.com"), a2)});
    EXPECT_EQ(unnamed, (std::vector<BrowserCitation> {{QStringLiteral("a.com"), a2}}));
}

TEST(BrowserCites, CompilesEachHostsPatternOncePerReply)
{
    BrowserCites::Patterns patterns;
    const std::vector<Step> steps = {citedStep(QStringLiteral("a.com"), QUuid::createUuid()),
                                     citedStep(QStringLiteral("A.COM"), QUuid::createUuid()),
                                     citedStep(QStringLiteral("b.org"), QUuid::createUuid())};
    BrowserCites::find(QStringLiteral("a.com"), steps, patterns);
    // Three steps give two entries, since a.com and A.COM share one. b.org has its entry although
    // the text does not name it.
    ASSERT_EQ(patterns.size(), 2);
    // For a missing key value() returns a default expression with no options set, so the two flag
    // checks also fail if the entry is stored under another key.
    const QRegularExpression kept = patterns.value(QStringLiteral("a.com"));
    EXPECT_TRUE(kept.patternOptions().testFlag(QRegularExpression::UseUnicodePropertiesOption));
    EXPECT_TRUE(kept.patternOptions().testFlag(QRegularExpression::CaseInsensitiveOption));
    BrowserCites::find(QStringLiteral("a.com"), steps, patterns);
    EXPECT_EQ(patterns.size(), 2);
    EXPECT_EQ(patterns.value(QStringLiteral("a.com")), kept) << "the second pass compiles none";
}
