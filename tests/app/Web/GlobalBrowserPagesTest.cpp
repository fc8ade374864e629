// The app-wide browser with real pages: a window the page opens becomes a
// tab that the page can close again, and a link opened in a new tab from a
// private tab is an ordinary tab that is kept.

#include "app/Web/GlobalBrowser.h"

#include "app/Models/AppSettings.h"
#include "app/Models/BrowserProfiles.h"
#include "app/Web/WebController.h"
#include "app/Web/WebRegistry.h"
#include "core/Foundation/Defaults.h"
#include "core/Foundation/Json.h"
#include "tests/app/Web/PageServer.h"
#include "tests/support/TestEnvironment.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

struct GlobalBrowserPagesTest : ::testing::Test {
    PageServer pages;
    QTemporaryDir folder {home() + QStringLiteral("/global-pages-XXXXXX")};
    Defaults defaults {QStringLiteral("test.globalBrowserPages")};
    const bool fresh = (clearDefaults(defaults), true);
    AppSettings settings {defaults};
    BrowserProfiles profiles {defaults};
    std::unique_ptr<WebRegistry> registry;
    std::unique_ptr<GlobalBrowser> browser;

    void SetUp() override
    {
        pages.pages.insert("/docs", "<title>Docs</title><p>Docs</p>");
        pages.pages.insert("/links", "<title>Links</title><style>a{display:block;width:100%;height:400px}</style>"
                                     "<a id=l href='/docs'>Docs</a>");
        ASSERT_TRUE(pages.listen());
        registry = std::make_unique<WebRegistry>(profiles, folder.filePath(QStringLiteral("WebProfiles")));
        browser = std::make_unique<GlobalBrowser>(*registry, profiles, settings);
    }

    void TearDown() override
    {
        browser.reset();
        registry.reset();
    }

    // The selected tab's page once it shows the links page.
    WebController* shownLinks()
    {
        browser->prepare();
        WebController* page = registry->existingController(browser->selectedTab()->id);
        if (!page || !waitUntil([&] { return page->pageTitle() == QStringLiteral("Links") && !page->isLoading(); }))
            return nullptr;
        return page;
    }

    // Ctrl-clicks the page's link, once the page has drawn, until the click
    // had its effect: the first input to a fresh view is sometimes dropped.
    static bool ctrlClickLinkOf(WebController& controller, const std::function<bool()>& clicked)
    {
        QWebEngineView* view = controller.webView();
        view->resize(400, 300);
        view->show();
        if (!QTest::qWaitForWindowExposed(view) || !waitUntil([&] { return view->focusProxy() != nullptr; }))
            return false;
        std::optional<QString> drawn;
        controller.evaluateJS(
            "new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => r('drawn'))))",
            [&](const QString& result) { drawn = result; });
        if (!waitUntil([&] { return drawn.has_value(); }))
            return false;
        for (int attempt = 0; attempt < 3; ++attempt) {
            QTest::mouseClick(view->focusProxy(), Qt::LeftButton, Qt::ControlModifier, QPoint(40, 40));
            if (waitUntil(clicked, 4000))
                return true;
        }
        return false;
    }
};

} // namespace

TEST_F(GlobalBrowserPagesTest, AWindowOpenedWithoutAnAddressIsASelectedTabThePageCanClose)
{
    const BrowserTab opener = browser->addTab(pages.address("/links"), false, true);
    WebController* page = shownLinks();
    ASSERT_NE(page, nullptr);
    page->evaluateJS("window.open(); 1", [](const QString&) {});
    ASSERT_TRUE(waitUntil([&] { return browser->tabs().size() == 2; }));
    const BrowserTab popup = browser->tabs().back();
    EXPECT_EQ(popup.address, QStringLiteral("about:blank"));
    EXPECT_FALSE(popup.isPrivate);
    EXPECT_EQ(popup.profileID, BrowserProfiles::defaultProfileIdentifier);
    EXPECT_EQ(browser->selectedTab(), popup);
    WebController* popupPage = registry->existingController(popup.id);
    ASSERT_NE(popupPage, nullptr);
    EXPECT_EQ(popupPage->profile(), page->profile());

    popupPage->evaluateJS("window.close(); 1", [](const QString&) {});
    ASSERT_TRUE(waitUntil([&] { return browser->tabs().size() == 1; }));
    EXPECT_EQ(registry->existingController(popup.id), nullptr);
    EXPECT_EQ(browser->selectedTab()->id, opener.id);
}

TEST_F(GlobalBrowserPagesTest, ALinkOpenedFromAPrivateTabIsAnOrdinaryTabThatIsKept)
{
    const BrowserTab secret = browser->addTab(pages.address("/links"), true, true);
    WebController* page = shownLinks();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->profile()->isOffTheRecord());
    ASSERT_TRUE(ctrlClickLinkOf(*page, [&] { return browser->tabs().size() == 2; }));
    const BrowserTab opened = browser->tabs().back();
    EXPECT_EQ(opened.address, pages.address("/docs"));
    EXPECT_FALSE(opened.isPrivate);
    EXPECT_EQ(opened.profileID, BrowserProfiles::defaultProfileIdentifier);
    // Opened from the shown tab, it comes in front.
    EXPECT_EQ(browser->selectedTab(), opened);
    // The private page stays where it was.
    EXPECT_EQ(page->address(), pages.address("/links"));

    QTimer* save = browser->findChild<QTimer*>(QStringLiteral("globalBrowserTabs.save"));
    QSignalSpy written(save, &QTimer::timeout);
    // The write may have come already while the click was waited for.
    if (save->isActive())
        ASSERT_TRUE(written.wait(15000));
    const Json value = parseJson(defaults.value(GlobalBrowser::defaultsKey).toByteArray());
    ASSERT_EQ(value["tabs"].size(), 1u);
    EXPECT_EQ(value["tabs"][0]["id"], uuidText(opened.id).toStdString());
    EXPECT_EQ(value["tabs"][0]["address"], pages.address("/docs").toStdString());
    EXPECT_EQ(value.dump().find(uuidText(secret.id).toStdString()), std::string::npos);
}
