// Which tab each browser area shows, as the registry learns it, and when the
// area is asked to make its tab's page ready.

#include "app/Web/BrowserVisibility.h"

#include "app/Models/BrowserProfiles.h"
#include "app/Models/BrowserTab.h"
#include "app/Web/WebRegistry.h"
#include "core/Foundation/Defaults.h"
#include "tests/support/TestEnvironment.h"

#include <QTemporaryDir>
#include <QWebEngineProfile>
#include <QWidget>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Checks, against a real registry, how a BrowserVisibility reports the tab its widget shows.
// Showing or hiding the widget and calling setTabID change the entry kept under the area's surface
// ID in the registry's showing map, while a counter records how often the area's callback runs.
// Members are built in the order they are written and destroyed in reverse, so the stores come
// before the registry that uses them.
struct BrowserVisibilityTest : ::testing::Test {
    QTemporaryDir folder {home() + QStringLiteral("/visibility-XXXXXX")};
    Defaults defaults {QStringLiteral("test.browserVisibility")};
    // The comma expression runs clearDefaults as a member initialiser, after defaults exists and
    // before profiles is built on it. Moved below profiles, it could let values of an earlier test
    // in.
    const bool fresh = (clearDefaults(defaults), true);
    BrowserProfiles profiles {defaults};
    // Outlives the pages the registry makes on it.
    QWebEngineProfile quietData;
    WebRegistry registry {profiles, folder.filePath(QStringLiteral("WebProfiles"))};

    struct Area {
        QWidget widget;
        int prepares = 0;
        BrowserVisibility* visibility;
        // The callback holds this, so an Area has to stay where it was built; its QWidget member
        // already rules out copying.
        explicit Area(WebRegistry& registry)
            : visibility(new BrowserVisibility(&widget, registry, [this] { ++prepares; }))
        {
        }
    };

    // A tab with a page that loads nothing.
    BrowserTab loaded()
    {
        BrowserTab tab;
        // Asking for the controller makes the page. The tab returned has the same id, which is how
        // the tests later close that page.
        registry.controller(tab, &quietData);
        return tab;
    }

    std::optional<QUuid> marked(const Area& area) const
    {
        const auto& showing = registry.showing();
        const auto it = showing.constFind(area.visibility->surfaceID());
        return it == showing.cend() ? std::nullopt : std::optional(*it);
    }
};

} // namespace

TEST_F(BrowserVisibilityTest, AnAreaWithoutATabMarksNothingAndPreparesOnce)
{
    Area area(registry);
    EXPECT_EQ(area.prepares, 0);
    area.widget.show();
    EXPECT_TRUE(area.visibility->isShowing());
    EXPECT_EQ(marked(area), std::nullopt);
    EXPECT_FALSE(registry.showing().contains(area.visibility->surfaceID()));
    EXPECT_EQ(area.prepares, 1);
}

TEST_F(BrowserVisibilityTest, SwitchingTabsOnScreenMovesTheMarkAndPrepares)
{
    const BrowserTab first = loaded();
    const BrowserTab second = loaded();
    Area area(registry);
    area.visibility->setTabID(first.id);
    area.widget.show();
    EXPECT_EQ(marked(area), first.id);
    EXPECT_EQ(area.prepares, 1);
    area.visibility->setTabID(second.id);
    EXPECT_EQ(marked(area), second.id);
    EXPECT_EQ(area.prepares, 2);
    // Clearing the tab on screen is a switch like the one before: the entry goes, and the callback
    // runs a third time.
    area.visibility->setTabID(std::nullopt);
    EXPECT_EQ(marked(area), std::nullopt);
    EXPECT_EQ(area.prepares, 3);
}

TEST_F(BrowserVisibilityTest, AHiddenAreaCallsNothing)
{
    const BrowserTab tab = loaded();
    Area area(registry);
    area.visibility->setTabID(tab.id);
    registry.close(tab.id);
    EXPECT_TRUE(registry.showing().isEmpty());
    EXPECT_EQ(area.prepares, 0);
    area.widget.show();
    area.widget.hide();
    EXPECT_FALSE(area.visibility->isShowing());
    EXPECT_TRUE(registry.showing().isEmpty());
    // The show above may have run the callback, so the count is taken after it and compared from
    // here.
    const int before = area.prepares;
    area.visibility->setTabID(QUuid::createUuid());
    loaded();
    EXPECT_EQ(area.prepares, before);
    EXPECT_TRUE(registry.showing().isEmpty());
}

TEST_F(BrowserVisibilityTest, LosingTheShownPagePreparesOnceAndOtherPagesDoNot)
{
    const BrowserTab shown = loaded();
    const BrowserTab other = loaded();
    Area area(registry);
    area.visibility->setTabID(shown.id);
    area.widget.show();
    ASSERT_EQ(area.prepares, 1);
    registry.close(other.id);
    loaded();
    EXPECT_EQ(area.prepares, 1);
    // The reaper unloads the shown tab only when no area shows it; closing it does here.
    registry.close(shown.id);
    EXPECT_EQ(area.prepares, 2);
    // The mark follows the tab the area shows, not its page, so it outlives the closed page.
    EXPECT_EQ(marked(area), shown.id);
}

TEST_F(BrowserVisibilityTest, HidingOneOfTwoAreasOnTheSameTabClearsOnlyItsMark)
{
    const BrowserTab tab = loaded();
    Area left(registry);
    Area right(registry);
    for (Area* area : {&left, &right}) {
        area->visibility->setTabID(tab.id);
        area->widget.show();
    }
    // Entries are kept per area, so two areas on one tab give two.
    EXPECT_EQ(registry.showing().size(), 2);
    left.widget.hide();
    EXPECT_EQ(marked(left), std::nullopt);
    EXPECT_EQ(marked(right), tab.id);
}
