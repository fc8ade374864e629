// A project's browser over the project store, with real pages: tabs made,
// wired, opened by links and pages, closed; which agent drives which tab.

#include "app/Web/ProjectBrowser.h"

#include "app/Models/BrowserProfiles.h"
#include "app/Store/ProjectStore.h"
#include "app/Web/WebController.h"
#include "app/Web/WebRegistry.h"
#include "core/Foundation/Defaults.h"
#include "tests/app/Web/PageServer.h"
#include "tests/support/TestEnvironment.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Builds a store with one project, a registry of web pages and a page server anew for every test.
// The fields are initialised in the order they are written, and several depend on the ones above
// them.
struct ProjectBrowserTest : ::testing::Test {
    PageServer pages;
    QTemporaryDir folder {home() + QStringLiteral("/project-browser-XXXXXX")};
    Defaults defaults {QStringLiteral("test.projectBrowser")};
    // The comma expression clears the defaults while the fields are being built, after defaults
    // exists and before profiles is made from it. Clearing them in SetUp would come after profiles
    // was built.
    const bool fresh = (clearDefaults(defaults), true);
    BrowserProfiles profiles {defaults};
    std::unique_ptr<ProjectStore> store;
    std::unique_ptr<WebRegistry> registry;
    const QUuid projectID = QUuid::createUuid();

    void SetUp() override
    {
        pages.pages.insert("/home", "<title>Home</title><p>Home</p>");
        pages.pages.insert("/docs", "<title>Docs</title><p>Docs</p>");
        // The link is a block 400 pixels high across the whole page, so the click at (40, 40) in
        // ctrlClickLink hits it wherever its text falls.
        pages.pages.insert("/links", "<title>Links</title><style>a{display:block;width:100%;height:400px}</style>"
                                     "<a id=l href='/docs'>Docs</a>");
        ASSERT_TRUE(pages.listen());
        store = std::make_unique<ProjectStore>(folder.filePath(QStringLiteral("projects.json")));
        registry = std::make_unique<WebRegistry>(profiles, folder.filePath(QStringLiteral("WebProfiles")));
        registry->follow(*store);
        Project project;
        project.id = projectID;
        project.name = QStringLiteral("Site");
        project.path = folder.path();
        // The address contains the server's port, so this has to follow the listen call above.
        project.browserAddress = pages.address("/home");
        store->setProjects({project});
    }

    // Ends the registry while the store, the profiles, the folder and the page server are all
    // still alive.
    void TearDown() override { registry.reset(); }

    // Makes a new browser over the same store and registry on each call. The result is
    // dereferenced unchecked, so the project must still be in the store.
    ProjectBrowser browser() { return *ProjectBrowser::make(*store, *registry, projectID); }

    // Tabs on the links page, none selected.
    std::vector<BrowserTab> linkTabs(int count)
    {
        // The project is copied, extended and written back as the whole list, so any other project
        // in the store would be replaced. The returned tabs carry the ids that the tests later
        // look up in the registry.
        Project project = *store->project(projectID);
        for (int i = 0; i < count; ++i) {
            BrowserTab tab;
            tab.address = pages.address("/links");
            project.browserTabs.push_back(tab);
        }
        store->setProjects({project});
        return project.browserTabs;
    }

    QList<QUuid> tabIDs()
    {
        QList<QUuid> ids;
        for (const BrowserTab& tab : browser().tabs())
            ids << tab.id;
        return ids;
    }

    // Ctrl-clicks the page's link, once the page has drawn, until the click
    // had its effect: the first input to a fresh view is sometimes dropped.
    static bool ctrlClickLink(WebController& controller, const std::function<bool()>& clicked)
    {
        QWebEngineView* view = controller.webView();
        view->resize(400, 300);
        view->show();
        // The mouse events go to the view's focus proxy, the engine's own input widget, which may
        // not exist yet when the view is first shown. The window, the loaded page and that widget
        // are therefore each waited for.
        if (!QTest::qWaitForWindowExposed(view)
            || !waitUntil([&] { return controller.pageTitle() == QStringLiteral("Links") && !controller.isLoading(); })
            || !waitUntil([&] { return view->focusProxy() != nullptr; }))
            return false;
        // The second nested animation frame can only start after the first has been handled, so
        // the answer shows that the page has gone through a drawing pass and not merely loaded.
        std::optional<QString> drawn;
        controller.evaluateJS(
            "new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => r('drawn'))))",
            [&](const QString& result) { drawn = result; });
        if (!waitUntil([&] { return drawn.has_value(); }))
            return false;
        // Another click is sent only when the last one showed no effect in its wait. Every click
        // that works opens a tab, and the callers compare exact tab counts, so clicking again too
        // early could overshoot the count.
        for (int attempt = 0; attempt < 3; ++attempt) {
            QTest::mouseClick(view->focusProxy(), Qt::LeftButton, Qt::ControlModifier, QPoint(40, 40));
            if (waitUntil(clicked, 4000))
                return true;
        }
        return false;
    }
};

} // namespace

TEST_F(ProjectBrowserTest, PreparingAProjectWithoutTabsOpensOneAtItsAddress)
{
    // Making a browser leaves the project without tabs; it is prepare that adds one, selects it
    // and creates its controller.
    ProjectBrowser made = browser();
    EXPECT_TRUE(made.tabs().empty());
    made.prepare();
    ASSERT_EQ(made.tabs().size(), 1u);
    const BrowserTab tab = made.tabs().front();
    EXPECT_EQ(tab.address, pages.address("/home"));
    EXPECT_EQ(made.selectedTab(), tab);
    WebController* controller = registry->existingController(tab.id);
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(registry->lastActive.contains(tab.id));
    EXPECT_TRUE(waitUntil([&] { return controller->pageTitle() == QStringLiteral("Home"); }));
}

TEST_F(ProjectBrowserTest, OnlyTheShownTabOpensLinksInFront)
{
    // Tab a is selected and prepared first, then b, so the second prepare has to change how a's
    // links open as well as set up b. Tab c is never selected.
    const std::vector<BrowserTab> tabs = linkTabs(3);
    const BrowserTab& a = tabs[0];
    const BrowserTab& b = tabs[1];
    const BrowserTab& c = tabs[2];
    ProjectBrowser made = browser();
    made.select(a.id);
    made.prepare();
    made.select(b.id);
    made.prepare();
    WebController* shown = registry->existingController(b.id);
    WebController* behind = registry->existingController(a.id);
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(behind, nullptr);
    // A tab never shown gets no page.
    EXPECT_EQ(registry->existingController(c.id), nullptr);

    // A was re-wired as hidden: its link opens behind the shown tab.
    ASSERT_TRUE(ctrlClickLink(*behind, [&] { return made.tabs().size() == 4; }));
    // The count goes from 3 to 4 and the new tab stands at the end, while the selection stays on
    // b.
    EXPECT_EQ(made.tabs().back().address, pages.address("/docs"));
    EXPECT_EQ(made.selectedTab()->id, b.id);

    // The same Ctrl-click on the same link, now in the shown tab, selects the tab it opens. Only
    // the state of the clicked tab differs between the two cases.
    ASSERT_TRUE(ctrlClickLink(*shown, [&] { return made.tabs().size() == 5; }));
    EXPECT_EQ(made.selectedTab()->id, made.tabs().back().id);
    EXPECT_EQ(made.selectedTab()->address, pages.address("/docs"));
    // The new tab's page is made only when a surface shows it.
    EXPECT_EQ(registry->existingController(made.tabs().back().id), nullptr);
}

TEST_F(ProjectBrowserTest, AWindowThePageOpensBecomesATabOnTheSameWebsiteData)
{
    // No tab is selected at this point, so prepare has to settle on the only one there is and give
    // it a controller.
    const BrowserTab opener = linkTabs(1).front();
    ProjectBrowser made = browser();
    made.prepare();
    WebController* page = registry->existingController(opener.id);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitUntil([&] { return page->pageTitle() == QStringLiteral("Links") && !page->isLoading(); }));
    std::optional<QString> done;
    // The trailing 1 makes the script's value a plain number instead of the window object that
    // open returns. The test waits for the tab, not for this answer.
    page->evaluateJS("window.open(); 1", [&](const QString& result) { done = result; });
    ASSERT_TRUE(waitUntil([&] { return made.tabs().size() == 2; }));
    // Kept as a copy, so the id can still be looked up after the tab has closed.
    const BrowserTab popup = made.tabs().back();
    EXPECT_EQ(popup.address, QStringLiteral("about:blank"));
    EXPECT_EQ(made.selectedTab()->id, popup.id);
    WebController* popupPage = registry->existingController(popup.id);
    // A window opened by script has its page at once, without another prepare, unlike the link's
    // tab in the test above.
    ASSERT_NE(popupPage, nullptr);
    // Sharing the profile is what gives both pages the same cookies and storage.
    EXPECT_EQ(popupPage->profile(), page->profile());

    // A pop-up that closes itself closes its tab.
    popupPage->evaluateJS("window.close(); 1", [](const QString&) {});
    ASSERT_TRUE(waitUntil([&] { return made.tabs().size() == 1; }));
    EXPECT_EQ(registry->existingController(popup.id), nullptr);
    EXPECT_EQ(made.tabs().front().id, opener.id);
}

TEST_F(ProjectBrowserTest, ClosingTheLastTabLeavesOneFreshTab)
{
    ProjectBrowser made = browser();
    made.prepare();
    // A copy again, because the tab is gone by the time its id is compared.
    const BrowserTab only = made.tabs().front();
    made.closeTab(only.id);
    EXPECT_EQ(registry->existingController(only.id), nullptr);
    ASSERT_EQ(made.tabs().size(), 1u);
    // The count is 1 both before and after, so only the different id shows that the tab was
    // replaced and not simply kept.
    EXPECT_NE(made.tabs().front().id, only.id);
    EXPECT_EQ(made.selectedTab()->id, made.tabs().front().id);
}

TEST_F(ProjectBrowserTest, ARemovedProjectHasNoTabsAndTakesNone)
{
    EXPECT_FALSE(ProjectBrowser::make(*store, *registry, QUuid::createUuid()));
    // The running application's store is the one made last.
    EXPECT_TRUE(ProjectBrowser::make(projectID));
    EXPECT_FALSE(ProjectBrowser::make(QUuid::createUuid()));
    // This browser is made while the project exists and used after it is removed. Its answers must
    // follow the store's present state, not what was true when it was made.
    ProjectBrowser made = browser();
    made.prepare();
    store->setProjects({});
    EXPECT_TRUE(made.tabs().empty());
    EXPECT_FALSE(made.selectedTab());
    EXPECT_FALSE(made.ensureTab());
    EXPECT_FALSE(made.openTab(pages.address("/docs"), true));
    // For a project that exists without tabs, prepare would open one; here it must add nothing.
    made.prepare();
    EXPECT_TRUE(made.tabs().empty());
    // The agent map is still written under the project's id.
    made.setAgentTabs({});
    EXPECT_TRUE(store->agentBrowserTabs().contains(projectID));
}

// Inverting the map needs a rule when several agents hold one tab: the key that sorts first owns
// it. With "zed" and "m" both on t1 the owner is "m". The order of a QHash can differ between
// runs, so the owner must not depend on which key is met first.
TEST_F(ProjectBrowserTest, TabOwnersInvertTheAgentMapTheSameWayEveryRun)
{
    const QUuid t1 = QUuid::createUuid();
    const QUuid t2 = QUuid::createUuid();
    const struct {
        const char* name;
        QList<std::pair<QString, QUuid>> agents;
        QHash<QUuid, QString> owners;
    } cases[] = {
        {"two agents, two tabs", {{"a", t1}, {"b", t2}}, {{t1, "a"}, {t2, "b"}}},
        {"two agents, one tab", {{"b", t1}, {"a", t1}}, {{t1, "a"}}},
        {"a shared tab and one alone", {{"zed", t1}, {"m", t1}, {"q", t2}}, {{t1, "m"}, {t2, "q"}}},
        {"no agents", {}, {}},
    };
    ProjectBrowser made = browser();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QHash<QString, QUuid> agents;
        for (const auto& [key, tab] : c.agents)
            agents.insert(key, tab);
        made.setAgentTabs(agents);
        EXPECT_EQ(made.agentTabs(), agents);
        EXPECT_EQ(made.tabOwners(), c.owners);
    }
    // An empty map stays as an empty entry; a change in place is one write.
    EXPECT_TRUE(store->agentBrowserTabs().contains(projectID));
    // The spy is created after the table has run, so it counts only the change below.
    QSignalSpy writes(store.get(), &ProjectStore::agentBrowserTabsChanged);
    // Both inserts happen inside one callback, and the store must signal once for the pair. The
    // last case left the map empty, so it ends with exactly these two agents.
    made.changeAgentTabs([&](QHash<QString, QUuid>& agents) {
        agents.insert(QStringLiteral("a"), t1);
        agents.insert(QStringLiteral("b"), t2);
    });
    EXPECT_EQ(writes.count(), 1);
    // Read through a newly made browser, which shows that the change reached the store and is not
    // held only by the object that made it.
    EXPECT_EQ(browser().tabOwners().size(), 2);
}
