// The pane's menu and zoom controls over a real tab, read as tables.

#include "app/Views/BrowserPane/AddressField.h"
#include "app/Views/BrowserPane/FindBar.h"
#include "app/Views/BrowserPane/WebPaneView.h"
#include "app/Web/WebController.h"
#include "core/Web/BrowserStore.h"
#include "core/Web/DownloadsStore.h"

#include "tests/app/Web/PageServer.h"
#include "tests/support/TestEnvironment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineProfile>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// An item's title as the menu draws it: "&&" is one "&", a lone "&" marks a key.
QString shownTitle(const QAction* action)
{
    // The pairs are set aside as \x01 before single marks are removed, then turned back: "R&&D"
    // becomes "R\x01D" and then "R&D". Removing marks first would lose both characters of the
    // pair.
    QString title = action->text();
    title.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    title.remove(QLatin1Char('&'));
    return title.replace(QStringLiteral("\x01"), QStringLiteral("&"));
}

// The menu's items as a person reads them; a divider is "—".
QStringList menuRows(const QMenu& menu)
{
    QStringList rows;
    // A separator that has a text is a section heading, such as "Recent", and is listed by its
    // title. Submenus are not entered, so only their own titles appear.
    for (const QAction* action : menu.actions())
        rows << (action->isSeparator() && action->text().isEmpty() ? QStringLiteral("—") : shownTitle(action));
    return rows;
}

// Searches depth first, into submenus as well, and compares the titles as shown. Returns null when
// no item has that title.
QAction* menuItem(const QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions()) {
        if (shownTitle(action) == text)
            return action;
        if (action->menu())
            if (QAction* inner = menuItem(*action->menu(), text))
                return inner;
    }
    return nullptr;
}

// The order of the members matters: the store needs the folder's path, the tab uses the profile,
// and the pane holds a plain pointer to the tab. Each is declared after what it depends on.
struct BrowserMenuTest : ::testing::Test {
    QTemporaryDir folder;
    PageServer pages;
    QWebEngineProfile profile;
    BrowserStore store {folder.filePath(QStringLiteral("browser.sqlite"))};
    DownloadsStore downloads;
    std::unique_ptr<WebController> tab;
    std::unique_ptr<WebPaneView> pane;

    void SetUp() override
    {
        pages.pages.insert(QStringLiteral("/a"), "<title>Alpha</title><body><p>Alpha words here</p></body>");
        ASSERT_TRUE(pages.listen());
    }

    void TearDown() override
    {
        // The pane points at the tab, so it has to go first.
        pane.reset();
        tab.reset();
    }

    // Builds a new tab and pane and may be called again within a test. The options come by value
    // because the store and the downloads are filled in here, whatever the caller passed.
    void open(bool isPrivate, WebPaneOptions options = {}, int width = 866)
    {
        // Assigning the new tab below destroys the old one, which the old pane still points at.
        pane.reset();
        tab = std::make_unique<WebController>(QUuid::createUuid(), pages.typed(QStringLiteral("/a")), &profile, isPrivate, true);
        options.browserStore = &store;
        options.downloads = &downloads;
        pane = std::make_unique<WebPaneView>(tab.get(), std::move(options));
        pane->resize(width, 480);
        pane->show();
        QApplication::setActiveWindow(pane.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
        // The title is awaited as well as the end of loading, since a tab that has not begun to
        // load would pass the first condition alone.
        ASSERT_TRUE(waitUntil([&] { return !tab->isLoading() && tab->pageTitle().has_value(); }));
    }

    // Fills a fresh menu on each call, so the rows reflect the tab and the store as they are now.
    QStringList rows()
    {
        QMenu menu;
        pane->fillMenu(menu);
        return menuRows(menu);
    }
};

TEST_F(BrowserMenuTest, TheItemsFollowTheFormAndTheTab)
{
    const QStringList tail {QStringLiteral("—"), QStringLiteral("Find on Page\u2026"), QStringLiteral("Zoom In"),
                            QStringLiteral("Zoom Out"), QStringLiteral("Actual Size"), QStringLiteral("—"),
                            QStringLiteral("Desktop Layout"), QStringLiteral("Layout Width"), QStringLiteral("—"),
                            QStringLiteral("Import from Browser"), QStringLiteral("Copy Page URL"), QStringLiteral("Clear History")};
    const QStringList sections {QStringLiteral("Bookmarks"), QStringLiteral("No bookmarks yet"), QStringLiteral("Recent"),
                                QStringLiteral("No history yet")};
    int opened = 0;
    WebPaneOptions withPrivate;
    withPrivate.onOpenPrivateTab = [&] { ++opened; };
    // Each case gives only what varies; the full menu is head, sections, private items and tail,
    // in that order. "Bookmark This Page" needs the compact form and a tab that is not private,
    // while its divider stays, hence two dividers in a row in the second case. "New Private Tab"
    // needs the callback, and "Close Private Tabs" needs a private tab too.
    const struct {
        bool compact;
        bool isPrivate;
        bool privateCallback;
        QStringList head;
        QStringList privateItems;
    } cases[] = {
        {true, false, false, {"Open in Default Browser", "—", "Bookmark This Page", "—"}, {}},
        {true, true, false, {"Open in Default Browser", "—", "—"}, {}},
        {false, false, false, {"Open in Default Browser", "—"}, {}},
        {false, true, false, {"Open in Default Browser", "—"}, {}},
        {false, false, true, {"Open in Default Browser", "—"}, {"—", "New Private Tab"}},
        {false, true, true, {"Open in Default Browser", "—"}, {"—", "New Private Tab", "Close Private Tabs"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.compact << c.isPrivate << c.privateCallback);
        WebPaneOptions options = c.privateCallback ? withPrivate : WebPaneOptions();
        options.isCompact = c.compact;
        open(c.isPrivate, options);
        EXPECT_EQ(rows(), c.head + sections + c.privateItems + tail);
    }
}

TEST_F(BrowserMenuTest, BookmarksAreAllListedAndRecentPagesAtMostEight)
{
    open(false);
    // Twelve pages are recorded so that the limit of eight really cuts the list.
    for (int i = 0; i < 12; ++i)
        store.record(QStringLiteral("https://page%1.test/").arg(i), QStringLiteral("Page %1").arg(i));
    // The ampersand must be doubled in the menu item to be read back as "R&D"; set as it is, it
    // would mark a key and be read as "RD".
    store.toggleBookmark(QStringLiteral("https://rd.test/"), QStringLiteral("R&D"));
    for (int i = 0; i < 10; ++i)
        store.toggleBookmark(QStringLiteral("https://mark%1.test/").arg(i), QStringLiteral("Mark %1").arg(i));
    const QStringList shown = rows();
    const qsizetype bookmarks = shown.indexOf(QStringLiteral("Bookmarks"));
    const qsizetype recent = shown.indexOf(QStringLiteral("Recent"));
    // Searched from "Recent" onwards, because the menu has an earlier divider. The counts are
    // distances between headings: one bookmark plus ten gives 11.
    const qsizetype after = shown.indexOf(QStringLiteral("—"), recent);
    EXPECT_EQ(recent - bookmarks - 1, 11);
    EXPECT_TRUE(shown.contains(QStringLiteral("R&D")));
    EXPECT_EQ(after - recent - 1, 8);
}

TEST_F(BrowserMenuTest, CopyingTheAddressAndClearingTheHistory)
{
    open(false);
    // The same address goes into the history and the bookmarks, so the checks below show that
    // clearing the one leaves the other alone.
    store.record(pages.address(QStringLiteral("/a")), QStringLiteral("Alpha"));
    store.toggleBookmark(pages.address(QStringLiteral("/a")), QStringLiteral("Alpha"));
    QMenu menu;
    pane->fillMenu(menu);
    menuItem(menu, QStringLiteral("Copy Page URL"))->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), pages.address(QStringLiteral("/a")));
    menuItem(menu, QStringLiteral("Clear History"))->trigger();
    EXPECT_EQ(store.historyCount(), 0);
    EXPECT_EQ(store.bookmarks().size(), 1);
}

TEST_F(BrowserMenuTest, ZoomStepsLeaveTheDesktopLayoutAndActualSizeFitsAgain)
{
    open(false);
    // The page is laid out 1440 pixels wide and scaled to the pane, and 866 / 1440 is about 0.6.
    // The fit must have settled before a step is taken from it.
    ASSERT_TRUE(waitUntil([&] { return tab->pageZoom() > 0.59 && tab->pageZoom() < 0.61; }));
    QMenu menu;
    pane->fillMenu(menu);
    menuItem(menu, QStringLiteral("Zoom In"))->trigger();
    // The step of 0.1 starts from the fitted 0.6, not from 1.0, and it ends the fitting, so the
    // tab stays at 0.7.
    EXPECT_NEAR(tab->pageZoom(), 0.7, 1e-9);
    EXPECT_FALSE(tab->fitsDesktop());
    ASSERT_NE(pane->zoomIndicator(), nullptr);
    EXPECT_EQ(pane->zoomIndicator()->text(), QStringLiteral("70%"));
    EXPECT_EQ(pane->zoomIndicator()->toolTip(), QStringLiteral("Zoomed to 70%"));

    pane->resize(722, 480);
    // A menu filled earlier is not reused: each step takes its items from a new one, filled after
    // the last change.
    QMenu again;
    pane->fillMenu(again);
    menuItem(again, QStringLiteral("Actual Size"))->trigger();
    // "Actual Size" means fitting again here, not 100 %. The exact half shows that two of the
    // pane's 722 pixels do not count: 720 / 1440 = 0.5.
    ASSERT_TRUE(waitUntil([&] { return std::abs(tab->pageZoom() - 0.5) < 1e-9; }));
    EXPECT_EQ(pane->zoomIndicator()->text(), QStringLiteral("50%"));
    EXPECT_EQ(pane->zoomIndicator()->toolTip(), QStringLiteral("Laid out at 1440px, scaled to fit"));

    // Turning the desktop layout off shows 100 %; a width choice fits again.
    QMenu layout;
    pane->fillMenu(layout);
    menuItem(layout, QStringLiteral("Desktop Layout"))->trigger();
    EXPECT_EQ(pane->zoomIndicator()->text(), QStringLiteral("100%"));
    QMenu widths;
    pane->fillMenu(widths);
    // The widths sit in a submenu, which menuItem searches too.
    QAction* wide = menuItem(widths, QStringLiteral("1920px"));
    ASSERT_NE(wide, nullptr);
    wide->trigger();
    EXPECT_TRUE(tab->fitsDesktop());
    // 720 / 1920 is 0.375, and the percentage is cut off, not rounded, so it reads 37 and not 38.
    EXPECT_EQ(pane->zoomIndicator()->text(), QStringLiteral("37%"));

    tab->setFitsDesktop(false);
    // The same cut at work on a binary fraction: 0.29 * 100 comes out just below 29 as a double,
    // so 28 is shown.
    tab->setPageZoom(0.29);
    tab->apply();
    EXPECT_EQ(pane->zoomIndicator()->text(), QStringLiteral("28%"));
}

TEST_F(BrowserMenuTest, TheCompactIndicatorShowsOnlyAZoomOtherThanActualSize)
{
    WebPaneOptions compact;
    compact.isCompact = true;
    open(false, compact);
    tab->setFitsDesktop(false);
    tab->setPageZoom(1.0);
    tab->apply();
    // At exactly 100 % the compact form has no indicator at all, so the accessor gives null;
    // callers must check it before use.
    EXPECT_EQ(pane->zoomIndicator(), nullptr);
    tab->zoom(0.1);
    ASSERT_NE(pane->zoomIndicator(), nullptr);
    EXPECT_EQ(pane->zoomIndicator()->text(), QStringLiteral("110%"));
}

TEST_F(BrowserMenuTest, TheFindBarFindsAsItIsTypedAndClosesEmpty)
{
    open(false);
    // The shortcut is sent to the address field, so it has to work while that field receives the
    // keys.
    QTest::keyClick(pane->addressField(), Qt::Key_F, Qt::ControlModifier);
    FindBar* bar = pane->findBar();
    ASSERT_TRUE(waitUntil([&] { return bar->isVisible() && bar->field()->hasFocus(); }));
    QAbstractButton* previous = nullptr;
    QAbstractButton* next = nullptr;
    for (QAbstractButton* button : bar->findChildren<QAbstractButton*>()) {
        if (button->accessibleName() == QStringLiteral("Previous"))
            previous = button;
        if (button->accessibleName() == QStringLiteral("Next"))
            next = button;
    }
    ASSERT_TRUE(previous && next);
    // Both buttons are off while the bar is empty. They depend on there being a text, not on a
    // match: "Next" is enabled below although "zzqx" is not found.
    EXPECT_FALSE(previous->isEnabled());
    EXPECT_FALSE(next->isEnabled());
    // Looks the label up anew on each call, and a missing label counts as not shown.
    auto notFoundShown = [&] {
        for (const QLabel* label : bar->findChildren<QLabel*>())
            if (label->text() == QStringLiteral("Not found"))
                return label->isVisible();
        return false;
    };
    EXPECT_FALSE(notFoundShown());
    QTest::keyClicks(bar->field(), QStringLiteral("zzqx"));
    // The result is an optional that is empty until the page has answered. Comparing with false
    // waits for a real "no match", where a plain negation would also accept "no answer yet".
    ASSERT_TRUE(waitUntil([&] { return tab->findMatched() == false; }));
    EXPECT_TRUE(notFoundShown());
    EXPECT_TRUE(next->isEnabled());
    // Emptying the field withdraws the message, since no search is left that could have failed.
    bar->field()->clear();
    EXPECT_FALSE(notFoundShown());
    QTest::keyClicks(bar->field(), QStringLiteral("Alpha"));
    ASSERT_TRUE(waitUntil([&] { return tab->findMatched() == true; }));
    EXPECT_FALSE(notFoundShown());

    // Escape closes the bar; the address is left as it was.
    QTest::keyClick(bar->field(), Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
    // Closing goes back to "no result", which is neither a match nor a miss.
    EXPECT_EQ(tab->findMatched(), std::nullopt);
    EXPECT_EQ(pane->draft(), tab->address());
    EXPECT_FALSE(pane->isAddressFocused());
    QTest::keyClick(pane->addressField(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return bar->isVisible() && bar->field()->hasFocus(); }));
    // The bar was closed with "Alpha" in it, so the empty field shows that the old search is not
    // carried over.
    EXPECT_TRUE(bar->field()->text().isEmpty());
    EXPECT_FALSE(notFoundShown());
}

} // namespace
