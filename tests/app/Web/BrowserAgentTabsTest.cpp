// Each agent in a tab of its own on a project's browser over real pages: who
// claims which tab, the tab commands that never touch another agent's tab,
// and the pointer mark across tabs.

#include "app/Web/BrowserAgentTabs.h"

#include "app/Models/AppSettings.h"
#include "app/Models/BrowserProfiles.h"
#include "app/Store/ProjectStore.h"
#include "app/Web/BrowserCommandSwitch.h"
#include "app/Web/BrowserPointer.h"
#include "app/Web/ProjectBrowser.h"
#include "app/Web/WebController.h"
#include "app/Web/WebRegistry.h"
#include "core/Foundation/Defaults.h"
#include "tests/app/Web/PageServer.h"
#include "tests/support/TestEnvironment.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Members are built in the order they are declared, and that order matters here: the stored
// defaults are emptied before the profiles are built on them. The store and the registry wait for
// SetUp, since they need the folder.
struct BrowserAgentTabsTest : ::testing::Test {
    PageServer pages;
    // QTemporaryDir replaces the X's with random characters and deletes the folder when the
    // fixture goes, so each test starts with an empty project file.
    QTemporaryDir folder {home() + QStringLiteral("/agent-tabs-XXXXXX")};
    Defaults defaults {QStringLiteral("test.agentTabs")};
    // The comma expression is there to run the clearing among the member initialisers. Done in
    // SetUp it would come too late, as the profiles are already built by then.
    const bool fresh = (clearDefaults(defaults), true);
    BrowserProfiles profiles {defaults};
    std::unique_ptr<ProjectStore> store;
    std::unique_ptr<WebRegistry> registry;
    const QUuid projectID = QUuid::createUuid();

    void SetUp() override
    {
        pages.pages.insert("/home", "<title>Home</title><button>Save</button>");
        pages.pages.insert("/docs", "<title>Docs</title><p>Docs</p>");
        ASSERT_TRUE(pages.listen());
        store = std::make_unique<ProjectStore>(folder.filePath(QStringLiteral("projects.json")));
        registry = std::make_unique<WebRegistry>(profiles, folder.filePath(QStringLiteral("WebProfiles")));
        // The registry follows the store before the project is put in, so the project arrives as a
        // change it can see.
        registry->follow(*store);
        Project project;
        project.id = projectID;
        project.name = QStringLiteral("Site");
        project.path = folder.path();
        // The project opens on the loopback server, so the tests need no outside network.
        project.browserAddress = pages.address("/home");
        store->setProjects({project});
        // The setting is shared by the whole process. It is off here so that only a test that asks
        // for the cursor draws it, and TearDown turns it back on.
        AppSettings::shared().setShowAgentCursor(false);
    }

    void TearDown() override
    {
        AppSettings::shared().setShowAgentCursor(true);
        BrowserPointer::shared().set(std::nullopt);
        // The registry goes first, while the store it follows and the profiles it was given still
        // exist.
        registry.reset();
    }

    // The browser is made anew from the store and the registry on each call, so an assertion reads
    // the present tabs and owners rather than an earlier copy.
    ProjectBrowser browser() { return *ProjectBrowser::make(*store, *registry, projectID); }

    // One command as the agent of that `_tab`, in its own tab.
    Json run(const QString& command, Json arguments, const QString& tabName)
    {
        ProjectBrowser made = browser();
        arguments["_tab"] = tabName.toStdString();
        // Every command first finds or claims a tab for the agent, even newtab. An agent whose
        // first command is newtab therefore uses up two tabs: the claimed one and the new one.
        const std::optional<BrowserTab> tab = BrowserBridge::agentTab(made, BrowserBridge::label(arguments));
        EXPECT_TRUE(tab);
        WebController* page = registry->controller(*tab);
        // The other commands may need the page itself, so they wait until it has loaded. Listing
        // tabs or opening one does not depend on the current page.
        if (command != QLatin1String("tabs") && command != QLatin1String("newtab"))
            EXPECT_TRUE(waitUntil([&] { return !page->isLoading() && page->progress() == 1.0; }));
        // The command gets a pointer to the local browser object, so the function has to stay here
        // until the future has finished.
        QFuture<Json> future = BrowserBridge::execute(command, arguments, page, tab, &made, nullptr, QString());
        EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }, 30000));
        return future.isFinished() ? future.result() : Json();
    }
};

} // namespace

TEST_F(BrowserAgentTabsTest, LabelsComeFromTheTabHeaderElseTheStage)
{
    struct Case {
        Json arguments;
        QString label;
    };
    // The header is trimmed and cut to 24 characters. Once present it decides alone: a blank one
    // gives no label even beside the "browser" stage. Without a header that stage alone gets a
    // name, and a project stage gets none.
    const Case cases[] = {
        {{{"_tab", "  one  "}}, QStringLiteral("one")},
        {{{"_tab", std::string(30, 'a')}}, QString(24, 'a')},
        {{{"_tab", "   "}, {"_stage", "browser"}}, QString()},
        {{{"_stage", "browser"}}, QStringLiteral("Browser agent")},
        {{{"_stage", "project:x"}}, QString()},
        {Json::object(), QString()},
    };
    for (const Case& row : cases)
        EXPECT_EQ(BrowserBridge::label(row.arguments), row.label) << row.arguments.dump();
    EXPECT_EQ(BrowserBridge::requestedAddress("navigate", {{"url", "a.test"}}), QStringLiteral("a.test"));
    // A batch names no address of its own, even when one of its steps carries a url.
    EXPECT_EQ(BrowserBridge::requestedAddress("batch", {{"steps", {{{"cmd", "open"}, {"url", "a.test"}}}}}),
              std::nullopt);
    EXPECT_EQ(BrowserBridge::aliases().value("goto"), QStringLiteral("navigate"));
}

TEST_F(BrowserAgentTabsTest, TheFirstAgentClaimsTheSelectedTabAndTheSecondANewOne)
{
    ProjectBrowser made = browser();
    const std::optional<BrowserTab> first = BrowserBridge::agentTab(made, QStringLiteral("one"));
    ASSERT_TRUE(first);
    // The first agent takes the tab that is already open and selected, instead of opening another
    // beside it.
    EXPECT_EQ(made.selectedTab(), first);
    const std::optional<BrowserTab> second = BrowserBridge::agentTab(made, QStringLiteral("two"));
    ASSERT_TRUE(second);
    EXPECT_NE(second->id, first->id);
    // The second agent's tab is opened without being selected, so the tab in view does not change.
    EXPECT_EQ(made.selectedTab(), first);
    EXPECT_EQ(made.tabs().size(), 2u);
    // Asking again gives the same tab, which is what lets run call agentTab before every command.
    EXPECT_EQ(BrowserBridge::agentTab(made, QStringLiteral("one")), first);
    EXPECT_TRUE(registry->lastActive.contains(second->id));
    EXPECT_EQ(BrowserBridge::projectID(second), projectID);
    // A tab without a project gives no value rather than an empty id.
    EXPECT_EQ(BrowserBridge::projectID(BrowserTab {}), std::nullopt);
}

TEST_F(BrowserAgentTabsTest, TabCommandsNeverTouchAnotherAgentsTab)
{
    // The command itself does not matter; it makes "one" claim the first tab.
    run("url", Json::object(), "one");
    const Json opened = run("newtab", {{"url", pages.address("/home").toStdString()}}, "two");
    EXPECT_EQ(opened, Json({{"opened", pages.address("/home").toStdString()}, {"note", "this is now your tab"}}));
    run("newtab", Json::object(), "three");
    // Each agent got a tab of its own before asking for a new one.
    ASSERT_EQ(browser().tabs().size(), 5u);

    // The tabs are now 0 of "one", 1 given up by "two", 2 of "two", 3 given up by "three" and 4 of
    // "three". The indexes below rest on this layout.
    const Json listed = run("tabs", Json::object(), "one");
    ASSERT_EQ(listed["tabs"].size(), 5u);
    EXPECT_EQ(listed["tabs"][0]["agent"], "one");
    EXPECT_EQ(listed["tabs"][0]["mine"], true);
    EXPECT_EQ(listed["tabs"][0]["active"], true);
    // An agent owns one tab at a time, so newtab released this one. A tab without an owner has no
    // agent key at all.
    EXPECT_FALSE(listed["tabs"][1].contains("agent"));
    EXPECT_EQ(listed["tabs"][2]["agent"], "two");
    EXPECT_EQ(listed["tabs"][2]["mine"], false);
    EXPECT_EQ(listed["tabs"][2]["active"], false);
    EXPECT_EQ(listed["tabs"][2]["index"], 2);

    // The valid indexes are 0 to 4, so -1 and 5 fall just outside. A number given as text and a
    // null are refused with the same words and are not converted.
    for (const Json& index : {Json(-1), Json(5), Json("1"), Json()})
        EXPECT_EQ(run("selecttab", {{"index", index}}, "one"), Json({{"error", "no such tab"}})) << index.dump();
    EXPECT_EQ(run("closetab", {{"index", 2}}, "one"), Json({{"error", "tab 2 belongs to another agent"}}));
    EXPECT_EQ(run("selecttab", {{"index", 4}}, "one"), Json({{"error", "tab 4 belongs to another agent"}}));
    // Both refused commands left every tab in place.
    EXPECT_EQ(browser().tabs().size(), 5u);
    EXPECT_EQ(run("selecttab", {{"index", 4}}, "three"), Json({{"active", 4}}));
    EXPECT_EQ(browser().selectedTab()->id, browser().tabs()[4].id);
    // An unowned tab becomes the caller's, and its earlier one is no longer its.
    EXPECT_EQ(run("selecttab", {{"index", 1}}, "one"), Json({{"active", 1}}));
    EXPECT_EQ(browser().tabOwners().value(browser().tabs()[1].id), QStringLiteral("one"));
    EXPECT_FALSE(browser().tabOwners().contains(browser().tabs()[0].id));
    // Closing its own tab is allowed, which takes the count from five to four.
    EXPECT_EQ(run("closetab", {{"index", 2}}, "two"), Json({{"closed", 2}}));
    EXPECT_EQ(browser().tabs().size(), 4u);
}

TEST_F(BrowserAgentTabsTest, ThePointerFollowsHighlightsAcrossTabs)
{
    // References such as e1 come from a snapshot, so each agent takes one of its own page first.
    run("snapshot", Json::object(), "one");
    run("snapshot", Json::object(), "two");
    const Json marked = run("highlight", {{"ref", "e1"}}, "one");
    EXPECT_EQ(marked["target"], "button Save");
    ASSERT_TRUE(BrowserPointer::shared().current());
    // The mark is copied so that it can be compared with the one after the other agent's command.
    const BrowserPointer::Mark mark = *BrowserPointer::shared().current();
    EXPECT_EQ(mark.projectID, projectID);
    EXPECT_EQ(mark.label, QStringLiteral("one"));
    // The command reports success, yet the mark stays: an agent can clear only a mark on its own
    // page.
    EXPECT_EQ(run("unhighlight", Json::object(), "two"), Json({{"ok", true}}));
    EXPECT_EQ(BrowserPointer::shared().current(), mark);
    // Loading the same address again is enough to clear the mark, since the element it pointed at
    // belongs to the page that was left.
    run("navigate", {{"url", pages.address("/home").toStdString()}}, "one");
    EXPECT_FALSE(BrowserPointer::shared().current());
}

TEST_F(BrowserAgentTabsTest, WithTheCursorOffNoCursorIsDrawn)
{
    run("snapshot", Json::object(), "one");
    // The click must work with the cursor off, so the setting governs the drawing alone.
    EXPECT_EQ(run("click", {{"ref", "e1"}}, "one")["result"], "clicked e1 \"Save\"");
    // The number comes back as text, hence "0" in quotes.
    EXPECT_EQ(run("eval", {{"script", "document.querySelectorAll('[data-mirovanti-agent]').length"}}, "one")["result"], "0");
    AppSettings::shared().setShowAgentCursor(true);
    run("click", {{"ref", "e1"}}, "one");
    EXPECT_EQ(run("eval", {{"script", "document.querySelectorAll('[data-mirovanti-agent]').length"}}, "one")["result"], "1");
}

TEST_F(BrowserAgentTabsTest, BatchesRunTheirStepsInOrderAndStopAtTheFirstError)
{
    // Each step only reads the address, so batches of any length can run without changing the
    // page.
    const auto steps = [](int count) {
        Json list = Json::array();
        for (int i = 0; i < count; ++i)
            list.push_back({{"cmd", "url"}});
        return list;
    };
    // The bound is checked on both sides: 25 steps are refused as a whole and 24 all run.
    EXPECT_EQ(run("batch", {{"steps", steps(25)}}, "one"), Json({{"error", "too many steps — 24 at most"}}));
    EXPECT_EQ(run("batch", {{"steps", steps(24)}}, "one")["ran"], 24);
    const Json stepsRequired {{"error", "steps required — a JSON array of {\"cmd\": …} objects"}};
    // The braces build a single object here and not a list holding one, so this tests steps of the
    // wrong type. An empty list gets the same answer.
    EXPECT_EQ(run("batch", {{"steps", {{"cmd", "url"}}}}, "one"), stepsRequired);
    EXPECT_EQ(run("batch", {{"steps", Json::array()}}, "one"), stepsRequired);

    Json four = steps(4);
    four[1].erase("cmd");
    const Json stopped = run("batch", {{"steps", four}}, "one");
    // The count includes the failing step: step 0 ran, step 1 failed, and steps 2 and 3 were not
    // reached.
    EXPECT_EQ(stopped["ran"], 2);
    EXPECT_EQ(stopped["of"], 4);
    EXPECT_EQ(stopped["results"][1], Json({{"step", 1}, {"error", "cmd required"}}));
    // With stopOnError off the failure is still reported in its place, and the later steps run,
    // which gives four results.
    EXPECT_EQ(run("batch", {{"steps", four}, {"stopOnError", false}}, "one")["results"].size(), 4u);

    const Json mixed = run("batch",
                           {{"steps",
                             {{{"cmd", "goto"}, {"url", pages.address("/home").toStdString()}},
                              {{"cmd", "batch"}},
                              {{"cmd", "url"}}}}},
                           "one");
    EXPECT_EQ(mixed["ran"], 2);
    // The result repeats the name as it was given, though "goto" runs as navigate.
    EXPECT_EQ(mixed["results"][0]["cmd"], "goto");
    EXPECT_EQ(mixed["results"][0]["status"], "navigating");
    // The nested batch fails as an ordinary step and so ends this one before the last url step.
    EXPECT_EQ(mixed["results"][1], Json({{"step", 1}, {"cmd", "batch"}, {"error", "batch cannot nest"}}));

    // A new tab, then a read of it; the batch's `_tab` names the agent of every step.
    const Json moved = run("batch",
                           {{"steps",
                             {{{"cmd", "newtab"}, {"url", pages.address("/docs").toStdString()}, {"_tab", "two"}},
                              {{"cmd", "url"}}}}},
                           "one");
    EXPECT_EQ(moved["ran"], 2) << moved.dump();
    const QUuid newest = browser().tabs().back().id;
    // The step asked for agent "two", but the new tab belongs to "one", and "two" owns nothing.
    EXPECT_EQ(browser().agentTabs().value(QStringLiteral("one")), newest);
    EXPECT_FALSE(browser().agentTabs().contains(QStringLiteral("two")));
    // The second step reads the new page, so a batch moves on to the tab that its own step opened.
    EXPECT_EQ(moved["results"][1]["url"], pages.address("/docs").toStdString());
}
