// The project's browser beside the conversation: the header's tabs from the
// store with the agents' tabs marked, the tab actions going to the store,
// the card while the store does not hold the project, and pictures.

#include "app/Views/BrowserPanel/HarnessBrowserPanel.h"
#include "app/Models/BrowserProfiles.h"
#include "app/Store/ProjectStore.h"
#include "app/Views/BrowserSurface/BrowserSurface.h"
#include "app/Web/BrowserTabBar.h"
#include "app/Web/WebController.h"
#include "app/Web/WebRegistry.h"
#include "app/Widgets/SymbolButton.h"
#include "core/Foundation/Defaults.h"
#include "tests/app/Web/PageServer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Tests the browser panel over a real project store, web registry and local page server. SetUp()
// stores one project with two tabs, and panel() builds a visible panel whose fold and width
// bindings read and write the fixture's `expanded` and `wide`. Changes run both ways: an action on
// the tab bar is checked in the store and then in the bar's inputs, and a change made in the store
// is checked in the bar. The state of the store and the two flags has to be set before panel() is
// called where a test is about the shape the panel starts with.
struct BrowserPanelTest : ::testing::Test {
    PageServer pages;
    QTemporaryDir folder {home() + QStringLiteral("/browser-panel-XXXXXX")};
    Defaults defaults {QStringLiteral("test.browserPanel")};
    // Exists for its side effect. Members are initialised in the order they are declared, so the
    // defaults are emptied after they are opened and before `profiles` reads them; moving this
    // line would let earlier values in.
    const bool fresh = (clearDefaults(defaults), true);
    BrowserProfiles profiles {defaults};
    std::unique_ptr<ProjectStore> store;
    std::unique_ptr<WebRegistry> registry;
    Project project;
    bool expanded = true;
    bool wide = false;
    int cardsMade = 0;

    void SetUp() override
    {
        pages.pages.insert("/home", "<title>Home</title><body style='font:14px sans-serif'><h2>Project home</h2></body>");
        pages.pages.insert("/docs", "<title>Docs</title><p>Docs</p>");
        ASSERT_TRUE(pages.listen());
        store = std::make_unique<ProjectStore>(folder.filePath(QStringLiteral("projects.json")));
        registry = std::make_unique<WebRegistry>(profiles, folder.filePath(QStringLiteral("WebProfiles")));
        // Follows the store while it is still empty, so the project set below reaches the registry
        // as a change.
        registry->follow(*store);
        project.id = QUuid::createUuid();
        project.name = QStringLiteral("Site");
        project.path = folder.path();
        project.tint = TintColor::teal;
        for (const char* path : {"/home", "/docs"}) {
            BrowserTab tab;
            tab.address = pages.address(QLatin1String(path));
            project.browserTabs.push_back(tab);
        }
        // No selected tab is set here; the first one then counts as selected, which the header
        // test relies on.
        project.browserAddress = pages.address("/home");
        store->setProjects({project});
    }

    // The registry goes first, while the store it follows, the profiles and the page server are
    // still alive. Panels are locals of the tests and are gone by then.
    void TearDown() override { registry.reset(); }

    std::unique_ptr<HarnessBrowserPanel> panel()
    {
        // The last argument makes the card. Counting its calls shows whether a panel fell back to
        // the card and how often it built one.
        auto made = std::make_unique<HarnessBrowserPanel>(
            *store, *registry, project, PanelBinding {[this] { return expanded; }, [this](bool v) { expanded = v; }},
            PanelBinding {[this] { return wide; }, [this](bool v) { wide = v; }}, [this] {
                ++cardsMade;
                return new QWidget;
            });
        made->resize(520, 380);
        made->show();
        return made;
    }

    // Reads the store's copy, so the project must be in the store and the index in range; after
    // setProjects({}) there would be nothing to dereference.
    QUuid tabID(int index) const { return store->project(project.id)->browserTabs.at(index).id; }
};

TEST_F(BrowserPanelTest, TheHeaderShowsTheStoresTabsAndSendsTabActionsToTheStore)
{
    auto view = panel();
    ASSERT_NE(view->tabBar(), nullptr);
    EXPECT_EQ(view->card(), nullptr);
    EXPECT_EQ(view->tabBar()->inputs().tabs.size(), 2u);
    EXPECT_EQ(view->tabBar()->inputs().selectedID, tabID(0));
    EXPECT_TRUE(view->tabBar()->inputs().isCompact);

    // Calls the bar's callback directly. The choice goes to the store and comes back to the bar's
    // inputs before the call returns, so no wait is needed.
    view->tabBar()->onSelect(tabID(1));
    EXPECT_EQ(store->project(project.id)->selectedBrowserTabID, tabID(1));
    EXPECT_EQ(view->tabBar()->inputs().selectedID, tabID(1));

    // New tab: no address, selected.
    QTest::mouseClick(view->tabBar()->newTabButton(), Qt::LeftButton);
    // A copy on purpose: the new tab's id is still needed for the close below, which changes the
    // store's own list.
    const Project now = *store->project(project.id);
    ASSERT_EQ(now.browserTabs.size(), 3u);
    EXPECT_EQ(now.selectedBrowserTabID, now.browserTabs.back().id);
    EXPECT_EQ(view->tabBar()->inputs().tabs.size(), 3u);

    view->tabBar()->onClose(now.browserTabs.back().id);
    EXPECT_EQ(store->project(project.id)->browserTabs.size(), 2u);
    // The card counts the project the pane handed over, not the store's copy.
    EXPECT_EQ(view->tabBar()->inputs().tabs.size(), 2u);
}

TEST_F(BrowserPanelTest, AgentsTabsAreMarkedWithTheirOwnersUntilTheClaimGoes)
{
    auto view = panel();
    EXPECT_TRUE(view->tabBar()->inputs().agentTabs.isEmpty());
    // The store maps each agent to its tab within a project, while the bar wants the reverse, the
    // tab's id leading to the agent's name.
    store->setAgentBrowserTabs({{project.id, {{QStringLiteral("claude"), tabID(1)}}}});
    EXPECT_EQ(view->tabBar()->inputs().agentTabs, (QHash<QUuid, QString> {{tabID(1), QStringLiteral("claude")}}));
    store->setAgentBrowserTabs({{project.id, {}}});
    EXPECT_TRUE(view->tabBar()->inputs().agentTabs.isEmpty());
}

TEST_F(BrowserPanelTest, AProjectTheStoreDroppedKeepsTheCard)
{
    store->setProjects({});
    auto view = panel();
    EXPECT_EQ(view->tabBar(), nullptr);
    ASSERT_NE(view->card(), nullptr);
    EXPECT_EQ(cardsMade, 1);

    // Folded, the same.
    store->setProjects({project});
    // The project is back in the store, so being folded is the only reason left for a card.
    expanded = false;
    auto folded = panel();
    EXPECT_NE(folded->card(), nullptr);
}

TEST_F(BrowserPanelTest, WideHasNoFoldButtonAndTheWidenButtonGivesTheWidthBack)
{
    auto narrow = panel();
    ASSERT_NE(narrow->foldButton(), nullptr);
    EXPECT_EQ(narrow->wideButton()->toolTip(), QStringLiteral("Give the page most of the pane"));
    EXPECT_EQ(narrow->foldButton()->toolTip(), QStringLiteral("Fold away"));
    QTest::mouseClick(narrow->foldButton(), Qt::LeftButton);
    EXPECT_FALSE(expanded);
    // The click wrote through the binding into the fixture's flag, so it is put back before the
    // next panel is made.
    expanded = true;

    wide = true;
    auto view = panel();
    EXPECT_EQ(view->foldButton(), nullptr);
    EXPECT_EQ(view->wideButton()->toolTip(), QStringLiteral("Give the width back to the conversation"));
    QTest::mouseClick(view->wideButton(), Qt::LeftButton);
    EXPECT_FALSE(wide);
    // With `wide` false again, a panel made now has its fold button back.
    EXPECT_NE(panel()->foldButton(), nullptr);
}

TEST_F(BrowserPanelTest, Pictures)
{
    store->setAgentBrowserTabs({{project.id, {{QStringLiteral("claude"), tabID(1)}}}});
    auto view = panel();
    ASSERT_TRUE(waitUntil([&] { return view->surface()->pane() != nullptr; }));
    for (const int width : {380, 640}) {
        view->resize(width, 380);
        // The first tab is the selected one, so its page is the one in the picture. The controller
        // is tested for null first, as it may not exist yet.
        ASSERT_TRUE(waitUntil([&] { return registry->existingController(tabID(0)) && !registry->existingController(tabID(0))->isLoading(); }));
        saveWidgetPictures(*view, QStringLiteral("browser-panel-%1").arg(width));
    }
}

} // namespace
