// The caption of any browser tab: a page title without its unread count,
// else the address's host, else the address.

#include "app/Web/BrowserTabBar.h"

#include <gtest/gtest.h>

using namespace mirovanti;

// Two tables of cases pin down the text a browser tab shows: displayTitle strips a leading unread
// count from a page title, and tabTitle falls back from the title to the address. Both are called
// on the class itself, so no tab bar is built.
TEST(BrowserTabTitle, AnUnreadCountInFrontIsDropped)
{
    // A count is a bracketed number at the very front, with a plus sign allowed after it. Just one
    // is removed, so "(3) (4) Inbox" keeps "(4)", while empty, worded or unclosed brackets stay.
    const struct {
        const char* title;
        const char* shown;
    } cases[] = {
        {"(3) Inbox", "Inbox"},
        {"(99+) Inbox", "Inbox"},
        {"(3)Inbox", "Inbox"},
        {"(3) (4) Inbox", "(4) Inbox"},
        {"() Inbox", "() Inbox"},
        {"(new) Inbox", "(new) Inbox"},
        {"Inbox (3)", "Inbox (3)"},
        {"(3", "(3"},
        {"(3)", ""},
        {"(\u0663\u00bd) Inbox", "Inbox"},   // other numerals count too
        {"(3)\t Inbox \t", "Inbox"},
        {"(3) Inbox\n", "Inbox\n"},           // line breaks stay
    };
    for (const auto& c : cases)
        EXPECT_EQ(BrowserTabBar::displayTitle(QString::fromUtf8(c.title)), QString::fromUtf8(c.shown)) << c.title;
}

TEST(BrowserTabTitle, ACaptionFallsBackToTheHostThenTheAddress)
{
    // "(7)" is empty once its count is gone, so the host h.test is shown, without port 8080.
    // "localhost:3000" has no host, since a URL parser takes "localhost" for the scheme.
    const struct {
        std::optional<QString> title;
        QString address;
        QString caption;
    } cases[] = {
        {QStringLiteral("  Mail \n"), QStringLiteral("https://h.test/x"), QStringLiteral("Mail")},
        {QStringLiteral("(2) Mail"), QStringLiteral("https://h.test/x"), QStringLiteral("Mail")},
        {QStringLiteral("   "), QStringLiteral("https://h.test/x"), QStringLiteral("h.test")},
        {QStringLiteral("(7)"), QStringLiteral("http://h.test:8080/x?q"), QStringLiteral("h.test")},
        {std::nullopt, QStringLiteral("https://h.test/x"), QStringLiteral("h.test")},
        {std::nullopt, QStringLiteral("about:blank"), QStringLiteral("about:blank")},
        {std::nullopt, QStringLiteral("localhost:3000"), QStringLiteral("localhost:3000")},
        {std::nullopt, QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BrowserTabBar::tabTitle(c.title, c.address), c.caption) << c.address.toStdString();
}
