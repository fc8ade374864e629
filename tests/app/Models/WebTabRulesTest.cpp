// What typed text opens in a browser tab, how a page is zoomed into its pane
// and what a page's title says of unread items: the rules without a web view.

#include "app/Models/SearchEngine.h"
#include "app/Models/WebAddress.h"
#include "app/Models/WebPageRules.h"

#include <QSysInfo>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

TEST(WebAddress, TypedTextResolvesToAnAddressOrASearch)
{
    struct Case {
        const char* typed;
        const char* address;  // nullptr: a Google search for the trimmed text
        const char* fallback; // nullptr: none
    };
    const Case cases[] = {
        {" site.test/docs ", "https://site.test/docs", "http://site.test/docs"},
        {"localhost:3000/api", "http://localhost:3000/api", nullptr},
        {"192.168.1.20:8080", "http://192.168.1.20:8080", nullptr},
        {"127.0.0.1", "http://127.0.0.1", nullptr},
        {"[::1]:8080", "http://[::1]:8080", nullptr},
        {"https://site.test", "https://site.test", nullptr},
        {"http://site.test", "http://site.test", nullptr},
        {"file:///srv/a.html", "file:///srv/a.html", nullptr},
        {"mailto:someone", nullptr, nullptr},
        {"what is 2.5", nullptr, nullptr},
        {"intranet", nullptr, "http://intranet"},
        {"c++ & go", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const QString typed = QString::fromUtf8(c.typed);
        const std::optional<QUrl> url = WebAddress::resolve(typed, SearchEngine::google);
        // The rest of the round dereferences the result, so an empty one has to stop the test
        // here.
        ASSERT_TRUE(url) << c.typed;
        if (c.address) {
            EXPECT_EQ(url->toString(), QString::fromUtf8(c.address)) << c.typed;
        } else {
            EXPECT_EQ(url->host(), QStringLiteral("www.google.com")) << c.typed;
            EXPECT_EQ(url->path(), QStringLiteral("/search")) << c.typed;
            EXPECT_EQ(QUrlQuery(*url).queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), typed.trimmed())
                << c.typed;
        }
        const std::optional<QUrl> fallback = WebAddress::httpFallback(typed, *url);
        // A missing fallback and a null expectation both become the empty string, so one
        // comparison covers both cases.
        EXPECT_EQ(fallback ? fallback->toString() : QString(), QString::fromUtf8(c.fallback ? c.fallback : ""))
            << c.typed;
    }
    // Blank text is neither an address nor a search, whichever engine is set.
    EXPECT_FALSE(WebAddress::resolve(QStringLiteral("   \n"), SearchEngine::google));
    EXPECT_FALSE(WebAddress::resolve(QString(), SearchEngine::bing));
}

TEST(WebAddress, SearchesKeepEveryTypedCharacter)
{
    for (const SearchEngine engine : {SearchEngine::google, SearchEngine::duckduckgo, SearchEngine::bing,
                                      SearchEngine::brave}) {
        // These characters have a meaning of their own in a URL: a raw & starts another item, #
        // starts the fragment and % starts an escape. A slash, colon or question mark must not
        // turn the text into an address either.
        for (const char* typed : {"AT&T", "c++ & go", "a=b?c#d", "100% café", "x+y/z:w"}) {
            const std::optional<QUrl> url = WebAddress::resolve(QString::fromUtf8(typed), engine);
            ASSERT_TRUE(url) << typed;
            EXPECT_EQ(url->host(), searchHost(engine));
            const QUrlQuery query(*url);
            // With an unescaped ampersand "AT&T" would give two items, q=AT and T, so the count
            // catches what a look at q alone could miss.
            EXPECT_EQ(query.queryItems().size(), 1) << url->toString().toStdString();
            EXPECT_EQ(query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), QString::fromUtf8(typed));
        }
    }
    // The encoded form is compared because a decoded one would hide how the characters are sent: &
    // as %26 and, below, a space as %20 rather than a plus.
    EXPECT_EQ(WebAddress::resolve(QStringLiteral("AT&T"), SearchEngine::google)->toString(QUrl::FullyEncoded),
              QStringLiteral("https://www.google.com/search?q=AT%26T"));
    EXPECT_EQ(WebAddress::resolve(QStringLiteral("a b"), SearchEngine::duckduckgo)->toString(QUrl::FullyEncoded),
              QStringLiteral("https://duckduckgo.com/?q=a%20b"));
}

TEST(WebAddress, EnginesHaveTheirNames)
{
    EXPECT_EQ(displayName(SearchEngine::google), QStringLiteral("Google"));
    EXPECT_EQ(displayName(SearchEngine::duckduckgo), QStringLiteral("DuckDuckGo"));
    EXPECT_EQ(displayName(SearchEngine::bing), QStringLiteral("Bing"));
    EXPECT_EQ(displayName(SearchEngine::brave), QStringLiteral("Brave"));
}

TEST(WebAddress, ThePaneNormalizesWithoutSearching)
{
    // Unlike resolve, a name without a scheme gets http here, not https, and text that cannot be
    // an address gives nothing instead of a search.
    EXPECT_EQ(WebAddress::normalized(QStringLiteral(" site.test/a "))->toString(), QStringLiteral("http://site.test/a"));
    EXPECT_EQ(WebAddress::normalized(QStringLiteral("https://site.test"))->toString(), QStringLiteral("https://site.test"));
    EXPECT_EQ(WebAddress::normalized(QStringLiteral("file:///srv/a.html"))->toString(),
              QStringLiteral("file:///srv/a.html"));
    EXPECT_EQ(WebAddress::normalized(QStringLiteral("intranet"))->toString(), QStringLiteral("http://intranet"));
    EXPECT_FALSE(WebAddress::normalized(QStringLiteral("two words")));
    EXPECT_FALSE(WebAddress::normalized(QStringLiteral("  ")));
}

TEST(WebPageRules, DesktopLayoutFitsThePaneAndManualZoomStaysInRange)
{
    // The zoom is pane width over layout width, held between 0.2 and 1. 720 / 1440 is 0.5; 200 /
    // 1440 is about 0.14 and is raised to 0.2; 2000 / 1440 is about 1.39 and is lowered to 1. A
    // width of zero on either side gives 1, so there is no division by zero.
    EXPECT_DOUBLE_EQ(WebPageRules::fitZoom(720, 1440), 0.5);
    EXPECT_DOUBLE_EQ(WebPageRules::fitZoom(200, 1440), 0.2);
    EXPECT_DOUBLE_EQ(WebPageRules::fitZoom(2000, 1440), 1.0);
    EXPECT_DOUBLE_EQ(WebPageRules::fitZoom(0, 1440), 1.0);
    EXPECT_DOUBLE_EQ(WebPageRules::fitZoom(720, 0), 1.0);
    // The step is added and the sum is held between 0.1 and 3, so stepping at either end stays
    // put.
    EXPECT_DOUBLE_EQ(WebPageRules::steppedZoom(3.0, 0.1), 3.0);
    EXPECT_DOUBLE_EQ(WebPageRules::steppedZoom(0.1, -0.1), 0.1);
    EXPECT_DOUBLE_EQ(WebPageRules::steppedZoom(1.0, 0.25), 1.25);
    // The engine shows nothing below a quarter.
    EXPECT_DOUBLE_EQ(WebPageRules::engineZoom(0.1), 0.25);
    EXPECT_DOUBLE_EQ(WebPageRules::engineZoom(0.5), 0.5);
}

TEST(WebPageRules, UnreadCountsComeFromTheTitle)
{
    // The number must stand in closed parentheses, with commas dropped: 1,204 is 1204. It counts
    // at the start, after any spaces, or in the middle as in "Inbox (12) - someone", but not at
    // the very end as in "Budget (3)". Empty or non-numeric parentheses give 0.
    const std::pair<const char*, int> cases[] = {
        {"(3) Inbox - Mail", 3}, {"Inbox (12) - someone", 12}, {"(1,204) Feed", 1204}, {"  (7) Chat  ", 7},
        {"Inbox", 0},            {"Budget (3)", 0},           {"() Empty", 0},        {"(new) Thing", 0},
        {"(3 Unclosed", 0},      {"", 0},
    };
    for (const auto& [title, count] : cases)
        EXPECT_EQ(WebPageRules::unreadCount(QString::fromUtf8(title)), count) << title;
}

TEST(WebPageRules, TheUserAgentNamesThisMachine)
{
    const QString agent = WebPageRules::userAgent();
    QString system = QSysInfo::kernelType();
    // Qt reports the kernel in lower case, such as "linux", while the agent string has it
    // capitalised.
    system[0] = system[0].toUpper();
    EXPECT_EQ(agent, QStringLiteral("Mozilla/5.0 (X11; %1 %2) AppleWebKit/605.1.15 (KHTML, like Gecko) "
                                    "Version/18.3 Safari/605.1.15")
                         .arg(system, QSysInfo::currentCpuArchitecture()));
    EXPECT_FALSE(agent.contains(QStringLiteral("Macintosh")));
}

} // namespace
