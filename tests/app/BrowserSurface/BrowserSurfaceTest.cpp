// Any browser on screen: a project's or the app-wide one, with its tab bar,
// its pane, the tabs agents drive and the agent driving now.

#include "app/Views/BrowserSurface/BrowserSurface.h"

#include "app/Harness/Workspaces/BrowserAgentSessions.h"
#include "app/Models/AppSettings.h"
#include "app/Models/BrowserProfiles.h"
#include "app/Store/ProjectStore.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/BrowserPane/WebPaneView.h"
#include "app/Views/BrowserSurface/BrowserProfileChip.h"
#include "app/Web/BrowserTabChip.h"
#include "app/Web/GlobalBrowser.h"
#include "app/Web/ProjectBrowser.h"
#include "app/Web/WebController.h"
#include "app/Web/WebRegistry.h"
#include "app/Widgets/SymbolButton.h"
#include "core/Foundation/Defaults.h"
#include "tests/app/Web/PageServer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Drives a BrowserSurface over a real WebRegistry and GlobalBrowser, with pages from a local
// PageServer and profile data in a temporary folder. Tests put tabs, the selection and the agents'
// tabs into the browser model, then read what the tab bar and the pane show. Controllers and panes
// may come on a later turn of the event loop, so tests wait for them before looking inside. The
// profiles and the agent sessions are shared objects that outlive a test, while the registry,
// browser and surface are made anew for each one.
struct BrowserSurfaceTest : ::testing::Test {
    PageServer pages;
    QTemporaryDir folder {home() + QStringLiteral("/surface-XXXXXX")};
    BrowserProfiles& profiles = BrowserProfiles::shared();
    std::unique_ptr<WebRegistry> registry;
    std::unique_ptr<GlobalBrowser> global;
    std::unique_ptr<BrowserSurface> surface;

    void SetUp() override
    {
        // Each page's title equals its name, so a test can tell from a controller's pageTitle that
        // its page has really loaded.
        for (const char* name : {"One", "Two", "Three"})
            pages.pages.insert(QStringLiteral("/") + name,
                               QByteArray("<title>") + name + "</title><body style='font:14px sans-serif'><h1>" + name
                                   + "</h1></body>");
        ASSERT_TRUE(pages.listen());
        // The registry comes first because the browser is built on a reference to it.
        registry = std::make_unique<WebRegistry>(profiles, folder.filePath(QStringLiteral("WebProfiles")));
        global = std::make_unique<GlobalBrowser>(*registry, profiles, AppSettings::shared());
        // The shared profiles keep the choice of whichever test ran before, so each test starts by
        // going back to the default one.
        profiles.setCurrentProfileID(BrowserProfiles::defaultProfileIdentifier);
    }

    void TearDown() override
    {
        // Taken down in the reverse order of making: the surface refers to the browser, and the
        // browser to the registry.
        surface.reset();
        global.reset();
        registry.reset();
        // The loop walks a copy, because remove changes the list that profiles() hands out.
        for (const BrowserProfile& profile : std::vector(profiles.profiles()))
            profiles.remove(profile.id);
        profiles.setCurrentProfileID(BrowserProfiles::defaultProfileIdentifier);
    }

    // Makes a tab on one of the served pages without adding it to a browser. With no profile ID
    // the tab counts as the default profile's: such tabs appear in the bar while that profile is
    // current.
    BrowserTab globalTab(const char* page, std::optional<QUuid> profileID = std::nullopt)
    {
        BrowserTab tab;
        tab.address = pages.address(QStringLiteral("/") + page);
        tab.profileID = profileID;
        return tab;
    }

    // Builds the surface on the browser as it stands, so tests set their tabs and selection first.
    // Calling it again replaces the earlier surface.
    BrowserSurface& showGlobal()
    {
        surface = std::make_unique<BrowserSurface>(*global, nullptr);
        surface->resize(900, 560);
        surface->show();
        return *surface;
    }

    // Starts a browser agent in the shared sessions and fixes its provider through the role
    // override. From that provider the tests expect the name and the colour: codex gives "Codex"
    // and green.
    static HarnessSession& browserAgentOn(HarnessProvider provider)
    {
        HarnessSession& session = BrowserAgentSessions::shared().newSession();
        session.roleOverride = ThreadRole {provider, QStringLiteral("model"), QString()};
        return session;
    }

    // The text of the pane's driving-agent mark; empty without one.
    static QString paneMark(WebPaneView* pane)
    {
        // Searches by the ending alone, so the mark is found whichever agent it names.
        for (QLabel* label : pane->findChildren<QLabel*>())
            if (label->text().endsWith(QStringLiteral(" is driving")))
                return label->text();
        return {};
    }

    // Fills a menu of its own instead of popping one up, so nothing blocks. The texts are copied
    // out before the menu and its actions go.
    static QStringList menuTexts(WebPaneView* pane)
    {
        QMenu menu;
        pane->fillMenu(menu);
        QStringList texts;
        for (QAction* action : menu.actions())
            texts << action->text();
        return texts;
    }
};

} // namespace

TEST_F(BrowserSurfaceTest, AProjectBrowserMarksAgentTabsInItsBarOnly)
{
    // A browser agent exists here as well, so the missing driver and mark below are not simply due
    // to there being no agent.
    browserAgentOn(HarnessProvider::codex);
    ProjectStore store(folder.filePath(QStringLiteral("projects.json")));
    registry->follow(store);
    Project project;
    project.name = QStringLiteral("Site");
    project.path = folder.path();
    project.browserAddress = pages.address("/One");
    store.setProjects({project});
    // The result of make is dereferenced unchecked, so the project must already be in the store.
    auto browser = std::make_shared<ProjectBrowser>(*ProjectBrowser::make(store, *registry, project.id));
    surface = std::make_unique<BrowserSurface>(browser, BrowserSurfaceOptions {TintColor::orange, nullptr, {}, true, true},
                                               *registry);
    surface->follow(&store, &ProjectStore::projectsChanged);
    surface->follow(&store, &ProjectStore::agentBrowserTabsChanged);
    surface->resize(900, 560);
    surface->show();
    ASSERT_TRUE(waitUntil([&] { return surface->pane() != nullptr; }));
    const BrowserTab tab = *browser->selectedTab();
    // Pairs an agent's name with the tab it drives. The chip's badge is read below without
    // waiting, so it has to be there without a turn of the event loop.
    browser->setAgentTabs({{QStringLiteral("helper"), tab.id}});

    EXPECT_EQ(surface->driver(), std::nullopt);
    EXPECT_EQ(paneMark(surface->pane()), QString());
    EXPECT_FALSE(menuTexts(surface->pane()).contains(QStringLiteral("New Private Tab")));
    BrowserTabChip* chip = surface->tabBar()->chip(tab.id);
    ASSERT_NE(chip->agentBadge(), nullptr);
    EXPECT_EQ(chip->agentBadge()->findChild<QLabel*>()->text(), QStringLiteral("helper"));
    EXPECT_EQ(chip->look().tint, systemColor(TintColor::orange, surface->palette()));
    // No close action and no section: nothing leads the tab bar.
    EXPECT_EQ(surface->tabBar()->findChild<BrowserProfileChip*>(), nullptr);
    // The store is a local and dies before TearDown runs. The surface follows it and is a member
    // of the fixture, so it has to go here first.
    surface.reset();
}

TEST_F(BrowserSurfaceTest, TheAppWideBrowserShowsTheDrivingAgentInItsColour)
{
    browserAgentOn(HarnessProvider::codex);
    const BrowserTab first = globalTab("One");
    const BrowserTab second = globalTab("Two");
    global->setTabs({first, second});
    global->select(first.id);
    showGlobal();
    ASSERT_TRUE(waitUntil([&] { return surface->pane() != nullptr; }));
    // Named before any tab is driven.
    EXPECT_EQ(surface->tabBar()->inputs().agentDriver, QStringLiteral("Codex"));
    EXPECT_EQ(paneMark(surface->pane()), QString());
    EXPECT_TRUE(menuTexts(surface->pane()).contains(QStringLiteral("New Private Tab")));

    global->setAgentTabs({{QStringLiteral("browser-agent"), first.id}});
    // The mark reaches the pane after the agent's tab is set, so its text is compared only once
    // there is one.
    ASSERT_TRUE(waitUntil([&] { return !paneMark(surface->pane()).isEmpty(); }));
    EXPECT_EQ(paneMark(surface->pane()), QStringLiteral("\u2726 Codex is driving"));
    const QColor green = systemColor(TintColor::green, surface->palette());
    EXPECT_EQ(surface->driver()->colour, green);
    EXPECT_EQ(surface->tabBar()->chip(first.id)->agentBadge()->findChild<QLabel*>()->text(), QStringLiteral("Codex"));
    // The second tab is driven by nobody, yet takes the agent's green: the tint is the whole
    // bar's, and only the badge picks out the driven tab.
    EXPECT_EQ(surface->tabBar()->chip(second.id)->look().tint, green);
    ASSERT_NE(surface->tabBar()->findChild<BrowserProfileChip*>(), nullptr);
    EXPECT_EQ(surface->tabBar()->findChild<BrowserProfileChip*>()->profile().id, BrowserProfiles::defaultProfileIdentifier);
    // Waits for the served page's title, so that the picture shows a loaded page and not a blank
    // one.
    ASSERT_TRUE(waitUntil([&] { return registry->existingController(first.id)->pageTitle() == QStringLiteral("One"); }));
    saveWidgetPictures(*surface, QStringLiteral("browser-surface-app-wide"));

    // A private tab from the pane's menu comes in front.
    QMenu menu;
    surface->pane()->fillMenu(menu);
    for (QAction* action : menu.actions())
        if (action->text() == QStringLiteral("New Private Tab"))
            action->trigger();
    // The new tab is selected as soon as the action runs, whereas its controller may come later
    // and is waited for.
    ASSERT_TRUE(global->selectedTab()->isPrivate);
    ASSERT_TRUE(waitUntil([&] { return registry->existingController(global->selectedTab()->id) != nullptr; }));
    EXPECT_EQ(surface->tabBar()->chip(global->selectedTab()->id)->statusSymbol().isEmpty(), false);
    global->closePrivateTabs();
    // Three tabs less the private one leaves the two set at the start.
    EXPECT_EQ(global->allTabs().size(), 2u);
}

TEST_F(BrowserSurfaceTest, AnAgentInAnotherProfileIsOneClickAway)
{
    browserAgentOn(HarnessProvider::codex);
    const BrowserProfile work = *profiles.addProfile(QStringLiteral("Work"));
    const BrowserTab home = globalTab("One");
    const BrowserTab away = globalTab("Two", work.id);
    const BrowserTab awayToo = globalTab("Three", work.id);
    // The undriven tab of the Work profile stands before the driven one. A click that merely took
    // the profile's first tab would land on "Three" and fail below.
    global->setTabs({home, awayToo, away});
    global->setAgentTabs({{QStringLiteral("b"), away.id}});
    showGlobal();
    ASSERT_NE(surface->tabBar()->awayButton(), nullptr);
    EXPECT_EQ(surface->tabBar()->awayButton()->text(), QStringLiteral("\u2726 Codex is working in Work"));
    EXPECT_EQ(surface->tabBar()->chip(away.id), nullptr); // another profile's tab is not in the bar

    QTest::mouseClick(surface->tabBar()->awayButton(), Qt::LeftButton);
    EXPECT_EQ(profiles.currentProfileID(), work.id);
    // A second object reads the stored settings afresh, which shows that the switch was saved and
    // not only held in memory.
    EXPECT_EQ(BrowserProfiles(Defaults::standard()).currentProfileID(), work.id);
    EXPECT_EQ(global->selectedTab()->id, away.id);
    ASSERT_TRUE(waitUntil([&] { return registry->existingController(away.id) != nullptr; }));
    // Once the agent's profile is the current one there is nowhere to send the user, so the button
    // is gone.
    EXPECT_EQ(surface->tabBar()->awayButton(), nullptr);
    EXPECT_EQ(surface->tabBar()->findChild<BrowserProfileChip*>()->profile().name, QStringLiteral("Work"));
}

TEST_F(BrowserSurfaceTest, ClosingTheSelectedTabPreparesItsNeighbour)
{
    const BrowserTab one = globalTab("One");
    const BrowserTab two = globalTab("Two");
    const BrowserTab three = globalTab("Three");
    global->setTabs({one, two, three});
    global->select(two.id);
    showGlobal();
    ASSERT_TRUE(waitUntil([&] { return surface->pane() != nullptr; }));
    // A tab that is neither selected nor shown has no controller yet. This makes the check after
    // the click meaningful.
    EXPECT_EQ(registry->existingController(three.id), nullptr);
    BrowserTabChip* chip = surface->tabBar()->chip(two.id);
    QTest::mouseClick(chip->closeButton(), Qt::LeftButton);
    // Of the two neighbours the one to the right is taken: closing "Two" selects "Three", not
    // "One".
    EXPECT_EQ(global->selectedTab()->id, three.id);
    EXPECT_EQ(registry->existingController(two.id), nullptr);
    // Checked without waiting: the neighbour's controller is ready as the click returns, even if
    // the pane changes over later.
    ASSERT_NE(registry->existingController(three.id), nullptr);
    // The pane may be missing for a moment while it is exchanged, hence the null check before its
    // controller is compared.
    ASSERT_TRUE(waitUntil([&] { return surface->pane() && surface->pane()->controller() == registry->existingController(three.id); }));
    // The closed tab must also have left the set of tabs on screen, or the registry would go on
    // counting it as shown.
    EXPECT_EQ(registry->showing().values(), QList<QUuid> {three.id});
}

TEST_F(BrowserSurfaceTest, TheProfileChipShowsTheInitialUpperCased)
{
    // Leading white space is skipped, a tab character included, and upper-casing covers accented
    // letters. A blank or empty name gives no initial at all.
    const struct {
        QString name;
        QString initial;
    } cases[] = {
        {QStringLiteral("  work"), QStringLiteral("W")},
        {QStringLiteral("\t\u00e9cole"), QStringLiteral("\u00c9")},
        {QStringLiteral("   "), QString()},
        {QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BrowserProfileChip::initial(c.name), c.initial) << c.name.toStdString();
    // Only the initial ignores the leading spaces; the label keeps the name exactly as it was
    // given.
    BrowserProfileChip chip({QUuid::createUuid(), QStringLiteral("  Work"), TintColor::purple});
    EXPECT_EQ(chip.nameLabel()->text(), QStringLiteral("  Work"));
}
