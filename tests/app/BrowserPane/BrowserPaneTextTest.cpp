// What the pane says in words and symbols, as tables.

#include "app/Views/BrowserPane/BrowserPaneText.h"

#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::BrowserPaneText;

// Only the two scheme prefixes give a symbol of their own. A bare "host", or a dot followed by
// spaces, counts as words to search for.
TEST(BrowserPaneText, TheAddressSymbolFollowsTheText)
{
    const struct {
        const char* text;
        bool isPrivate;
        const char* symbol;
    } cases[] = {
        {"http://a.b", false, "globe"},
        {"https://a.b", false, "lock.fill"},
        {"two words", false, "magnifyingglass"},
        {"host", false, "magnifyingglass"},
        {"a.b with space", false, "magnifyingglass"},
        {"https://a.b", true, "eyeglasses"},
        {"two words", true, "eyeglasses"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(iconForAddress(QString::fromLatin1(c.text), c.isPrivate), QString::fromLatin1(c.symbol)) << c.text;
}

TEST(BrowserPaneText, TheShownAddressIsTheHostThenTheRestDimmed)
{
    // A port goes with the dimmed part, not the host. An address without a host, such as
    // about:blank, lands whole in rest, so nothing of it is lost.
    const struct {
        const char* url;
        const char* host;
        const char* rest;
    } cases[] = {
        {"https://x.test/p?q=1", "x.test", "/p?q=1"},
        {"http://site.test:8080/a", "site.test", ":8080/a"},
        {"about:blank", "", "about:blank"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        const DisplayAddress shown = displayAddress(QString::fromLatin1(c.url));
        EXPECT_EQ(shown.host, QString::fromLatin1(c.host)) << c.url;
        EXPECT_EQ(shown.rest, QString::fromLatin1(c.rest)) << c.url;
    }
}

TEST(BrowserPaneText, SearchRowWarningAndPlaceholder)
{
    EXPECT_EQ(searchRowTitle(SearchEngine::google, QStringLiteral("a b")), QStringLiteral("Search Google for \u201ca b\u201d"));
    EXPECT_EQ(searchRowTitle(SearchEngine::duckduckgo, QString()), QStringLiteral("Search DuckDuckGo for \u201c\u201d"));
    EXPECT_EQ(searchRowTitle(SearchEngine::bing, QStringLiteral("x")), QStringLiteral("Search Bing for \u201cx\u201d"));
    EXPECT_EQ(searchRowTitle(SearchEngine::brave, QStringLiteral("x")), QStringLiteral("Search Brave for \u201cx\u201d"));
    EXPECT_EQ(agentWarning(QStringLiteral("Claude")),
              QStringLiteral("Claude is working in this tab. Going somewhere else interrupts it."));
    EXPECT_EQ(placeholder(SearchEngine::brave), QStringLiteral("Search Brave or enter address"));
    EXPECT_EQ(agentBadge(QStringLiteral("Codex")), QStringLiteral("\u2726 Codex is driving"));
}

TEST(BrowserPaneText, TheZoomIsCutNotRounded)
{
    // In binary floating point 0.29 * 100 comes out just under 29, so cutting gives 28 where
    // rounding would give 29.
    EXPECT_EQ(zoomPercent(0.29), QStringLiteral("28%"));
    EXPECT_EQ(zoomPercent(0.5), QStringLiteral("50%"));
    EXPECT_EQ(zoomPercent(1.1), QStringLiteral("110%"));
    // The first argument picks the sentence: when true the width is named and the zoom left out,
    // when false the width is ignored.
    EXPECT_EQ(zoomTooltip(true, 1440, 0.5), QStringLiteral("Laid out at 1440px, scaled to fit"));
    EXPECT_EQ(zoomTooltip(false, 1440, 1.2), QStringLiteral("Zoomed to 120%"));
}

TEST(BrowserPaneText, TheRingShowsRunningDownloadsOnly)
{
    DownloadItem running;
    running.progress = 0.01;
    DownloadItem half = running;
    half.progress = 0.5;
    DownloadItem done = running;
    done.state = DownloadItem::State::completed;
    done.progress = 1;
    EXPECT_EQ(downloadRingFraction({}), std::nullopt);
    EXPECT_EQ(downloadRingFraction({done}), std::nullopt);
    // The finished item is left out of the mean, and 0.01 is lifted to the least arc of 0.08.
    EXPECT_EQ(downloadRingFraction({running, done}), 0.08);
    // The floor applies to the mean, not to each item: (0.01 + 0.5) / 2 = 0.255, where lifting
    // 0.01 first would give 0.29.
    EXPECT_DOUBLE_EQ(*downloadRingFraction({running, half}), 0.255);
}

TEST(BrowserPaneText, MenuTitlesKeepTheirAmpersands)
{
    // Qt reads a single ampersand in a menu title as a shortcut mark, so it is doubled to show as
    // one.
    EXPECT_EQ(menuTitle(QStringLiteral("R&D")), QStringLiteral("R&&D"));
}
