// The app-wide browser's tabs: one list for every browsing profile with a
// selection per profile, home pages, closing, and the stored value in the
// user defaults with its delayed write.

#include "app/Web/GlobalBrowser.h"

#include "app/Models/AppSettings.h"
#include "app/Models/BrowserProfiles.h"
#include "app/Web/WebController.h"
#include "app/Web/WebRegistry.h"
#include "core/Foundation/Defaults.h"
#include "core/Foundation/Json.h"
#include "tests/support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineProfile>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Drives GlobalBrowser through its public calls and reads the result from its tab lists, its
// selection map and the value in the defaults. Changes start a delayed write, which the tests
// await through the save timer; a second browser built on the same defaults then plays the app
// after a restart. The registry, the settings and the two profiles, personal and work, are shared
// by the browsers of a test, so they are declared before the first browser is made.
struct GlobalBrowserTabsTest : ::testing::Test {
    QTemporaryDir folder {home() + QStringLiteral("/global-browser-XXXXXX")};
    Defaults defaults {QStringLiteral("test.globalBrowser")};
    // Has to stand between defaults and the members built on it, because members are initialised
    // in the order they are declared.
    const bool fresh = (clearDefaults(defaults), true);
    AppSettings settings {defaults};
    BrowserProfiles profiles {defaults};
    WebRegistry registry {profiles, folder.filePath(QStringLiteral("WebProfiles"))};
    const QUuid personal = BrowserProfiles::defaultProfileIdentifier;
    // The result is dereferenced unchecked, so adding the profile must succeed. It does not make
    // "Work" the current profile: tests that need that call setCurrentProfileID.
    const QUuid work = profiles.addProfile(QStringLiteral("Work"))->id;
    std::unique_ptr<GlobalBrowser> browser = make();

    // Loading happens in the constructor, so a test that wants a stored value read must put it in
    // the defaults before calling this.
    std::unique_ptr<GlobalBrowser> make() { return std::make_unique<GlobalBrowser>(registry, profiles, settings); }

    static QTimer* saveTimer(GlobalBrowser& of)
    {
        // The timer is looked up by its object name, so renaming it in the browser makes this
        // return null and the callers fail.
        return of.findChild<QTimer*>(QStringLiteral("globalBrowserTabs.save"));
    }

    // Waits for the pending write; false when none is pending.
    static bool waitForSave(GlobalBrowser& of)
    {
        // The spy is connected before the event loop runs, so the timeout cannot slip by unseen.
        // An idle timer gives false at once instead of after 15 seconds.
        QSignalSpy written(saveTimer(of), &QTimer::timeout);
        return saveTimer(of)->isActive() && written.wait(15000);
    }

    // Writes the raw bytes past the browser, which lets a test plant older or broken values.
    void store(const QByteArray& value) { defaults.setValue(GlobalBrowser::defaultsKey, value); }
    Json stored() const { return parseJson(defaults.value(GlobalBrowser::defaultsKey).toByteArray()); }

    // Passing no profile leaves profileID empty, which the browser treats as the default profile.
    static BrowserTab tabOf(const char* address, std::optional<QUuid> profile, bool isPrivate = false)
    {
        BrowserTab tab;
        tab.address = QString::fromUtf8(address);
        tab.profileID = profile;
        tab.isPrivate = isPrivate;
        return tab;
    }

    // Keeps the order of the tabs, so comparing two id lists checks their order as well as their
    // content.
    static std::vector<QUuid> idsOf(const std::vector<BrowserTab>& tabs)
    {
        std::vector<QUuid> ids;
        for (const BrowserTab& tab : tabs)
            ids.push_back(tab.id);
        return ids;
    }
};

} // namespace

TEST_F(GlobalBrowserTabsTest, AFirstTabOpensTheChosenSearchEnginesHomePage)
{
    // No stored engine and the name "yahoo" both end at Google's home page, so a name without a
    // home page here falls back instead of failing.
    const struct {
        std::optional<QString> engine;
        QString home;
    } cases[] = {
        {std::nullopt, QStringLiteral("https://www.google.com/")},
        {QStringLiteral("brave"), QStringLiteral("https://search.brave.com/")},
        {QStringLiteral("yahoo"), QStringLiteral("https://www.google.com/")},
        {QStringLiteral("duckduckgo"), QStringLiteral("https://duckduckgo.com/")},
        {QStringLiteral("bing"), QStringLiteral("https://www.bing.com/")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.engine.value_or(QStringLiteral("first run")).toStdString());
        // Removing the key, rather than setting it empty, gives the state of a first run for the
        // case without an engine.
        defaults.remove(QStringLiteral("searchEngine"));
        if (c.engine)
            settings.setSearchEngineName(*c.engine);
        // Without this a tab stored during an earlier case could be loaded, and the list would not
        // start empty.
        defaults.remove(GlobalBrowser::defaultsKey);
        std::unique_ptr<GlobalBrowser> first = make();
        EXPECT_TRUE(first->tabs().empty());
        EXPECT_FALSE(first->selectedTab());
        const std::optional<BrowserTab> made = first->ensureTab();
        ASSERT_TRUE(made);
        EXPECT_EQ(made->address, c.home);
        EXPECT_FALSE(made->isPrivate);
        EXPECT_EQ(made->profileID, personal);
        EXPECT_EQ(idsOf(first->tabs()), std::vector {made->id});
        EXPECT_EQ(first->selectedTab(), made);
        // A profile with a tab keeps it.
        EXPECT_EQ(first->ensureTab(), made);
        EXPECT_EQ(first->allTabs().size(), 1u);
    }
}

TEST_F(GlobalBrowserTabsTest, SelectionAndClosingFollowEachProfile)
{
    const BrowserTab a = tabOf("https://a.example/", personal);
    const BrowserTab b = tabOf("https://b.example/", personal);
    const BrowserTab c = tabOf("https://c.example/", personal);
    const BrowserTab d = tabOf("https://d.example/", std::nullopt);
    const BrowserTab w1 = tabOf("https://w1.example/", work);
    const BrowserTab w2 = tabOf("https://w2.example/", work, true);
    const BrowserTab p = tabOf("https://p.example/", personal, true);
    // The settings name no search engine in this test, so new home tabs get the default one's
    // address.
    const QString google = QStringLiteral("https://www.google.com/");
    const struct {
        const char* name;
        std::function<void(GlobalBrowser&)> run;
    } cases[] = {
        {"addTab(select: false) in a profile with tabs but no selection is selected",
         [&](GlobalBrowser& g) {
             // setTabs records no selection, so the profile merely shows its first tab, a. The new
             // tab therefore takes the free entry even though select is false.
             g.setTabs({a, b});
             EXPECT_EQ(g.selectedTab(), a);
             const BrowserTab added = g.addTab(QStringLiteral("https://new.example/"), false, false);
             EXPECT_EQ(g.selectedTab(), added);
             EXPECT_EQ(g.selectionByProfile().value(personal), added.id);
             EXPECT_EQ(added.profileID, personal);
         }},
        {"addTab(select: false) beside an explicit selection leaves it",
         [&](GlobalBrowser& g) {
             g.setTabs({a, b});
             // Differs from the case above by this call alone: with an entry on record, the new
             // tab stays behind.
             g.select(a.id);
             g.addTab(QStringLiteral("https://new.example/"), false, false);
             EXPECT_EQ(g.selectedTab(), a);
         }},
        {"closing the selected middle tab of A, B, C selects C",
         [&](GlobalBrowser& g) {
             // Here c is both the next tab and the last one, so this case cannot tell the two
             // rules apart; the next case does.
             g.setTabs({a, b, c});
             g.select(b.id);
             g.closeTab(b.id);
             EXPECT_EQ(idsOf(g.tabs()), (std::vector {a.id, c.id}));
             EXPECT_EQ(g.selectedTab(), c);
         }},
        {"closing the selected tab selects the profile's last tab, not the neighbour",
         [&](GlobalBrowser& g) {
             // d has no profile and so counts as personal, which makes the personal tabs a, b, c,
             // d. Closing a selects d, neither the neighbour b nor the work tab w1.
             g.setTabs({a, b, w1, c, d});
             g.select(a.id);
             g.closeTab(a.id);
             EXPECT_EQ(g.selectedTab(), d);
             EXPECT_EQ(g.selectionByProfile().value(personal), d.id);
         }},
        {"closing a tab that is not selected keeps the selection",
         [&](GlobalBrowser& g) {
             g.setTabs({a, b, c});
             g.select(a.id);
             g.closeTab(c.id);
             EXPECT_EQ(g.selectedTab(), a);
         }},
        {"closing the current profile's last tab leaves one new home tab, selected",
         [&](GlobalBrowser& g) {
             g.setTabs({a, w1});
             g.closeTab(a.id);
             // An ASSERT that fails here leaves this lambda alone; the loop below goes on with the
             // next case.
             ASSERT_EQ(g.tabs().size(), 1u);
             const BrowserTab fresh = g.tabs().front();
             EXPECT_NE(fresh.id, a.id);
             EXPECT_EQ(fresh.address, google);
             EXPECT_FALSE(fresh.isPrivate);
             EXPECT_EQ(g.selectionByProfile().value(personal), fresh.id);
             // The replacement is appended to the shared list, so it comes after the other
             // profile's w1 instead of taking the place of a.
             EXPECT_EQ(idsOf(g.allTabs()), (std::vector {w1.id, fresh.id}));
         }},
        {"closing another profile's last tab leaves it no tab and no selection entry",
         [&](GlobalBrowser& g) {
             g.setTabs({a, w1});
             g.select(a.id);
             // select acts on the current profile, so work has to be current for a moment to get
             // an entry of its own.
             profiles.setCurrentProfileID(work);
             g.select(w1.id);
             profiles.setCurrentProfileID(personal);
             g.closeTab(w1.id);
             EXPECT_EQ(idsOf(g.allTabs()), std::vector {a.id});
             // The home tab that replaces a last tab is for the current profile alone; work is not
             // current, so it ends with neither tab nor entry.
             EXPECT_FALSE(g.selectionByProfile().contains(work));
             EXPECT_EQ(g.selectedTab(), a);
         }},
        {"an unknown id changes nothing",
         [&](GlobalBrowser& g) {
             g.setTabs({a, b});
             g.select(b.id);
             // The spy is created after the set-up calls, whose own signals would otherwise be
             // counted.
             QSignalSpy changes(&g, &GlobalBrowser::changed);
             g.closeTab(QUuid::createUuid());
             g.setAddress(QStringLiteral("https://x.example/"), QUuid::createUuid());
             EXPECT_EQ(changes.count(), 0);
             EXPECT_EQ(idsOf(g.allTabs()), (std::vector {a.id, b.id}));
             EXPECT_EQ(g.selectedTab(), b);
         }},
        {"select keeps any id for the current profile; the profile then shows its first tab",
         [&](GlobalBrowser& g) {
             g.setTabs({a, b, w1});
             g.select(w1.id);
             // The id is recorded without a check that the tab belongs to the profile. selectedTab
             // does check, finds no personal tab with w1's id and falls back to a.
             EXPECT_EQ(g.selectionByProfile().value(personal), w1.id);
             EXPECT_FALSE(g.selectionByProfile().contains(work));
             EXPECT_EQ(g.selectedTab(), a);
         }},
        {"closePrivateTabs closes the current profile's private tabs only",
         [&](GlobalBrowser& g) {
             // p and w2 are both private, but w2 belongs to work and stays while personal is
             // current.
             g.setTabs({a, p, w2});
             g.closePrivateTabs();
             EXPECT_EQ(idsOf(g.allTabs()), (std::vector {a.id, w2.id}));
         }},
        {"closePrivateTabs of a profile with private tabs alone leaves a home tab",
         [&](GlobalBrowser& g) {
             g.setTabs({p, w2});
             g.closePrivateTabs();
             ASSERT_EQ(g.tabs().size(), 1u);
             EXPECT_EQ(g.tabs().front().address, google);
             EXPECT_FALSE(g.tabs().front().isPrivate);
             // w2 has moved to the front because p is gone and the new home tab was appended
             // behind it.
             EXPECT_EQ(g.allTabs().front(), w2);
         }},
        {"closeTab removes exactly the agent keys that name it",
         [&](GlobalBrowser& g) {
             g.setTabs({a, b});
             // Several keys may name one tab: closing a has to remove both "x" and "y", and leave
             // "z", which names b.
             g.setAgentTabs({{QStringLiteral("x"), a.id}, {QStringLiteral("y"), a.id}, {QStringLiteral("z"), b.id}});
             g.closeTab(a.id);
             EXPECT_EQ(g.agentTabs(), (QHash<QString, QUuid> {{QStringLiteral("z"), b.id}}));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One case switches the current profile, and the profiles object is shared, so the cases
        // start by setting it back.
        profiles.setCurrentProfileID(personal);
        // Gives the new browser an empty start, whatever an earlier case has stored.
        defaults.remove(GlobalBrowser::defaultsKey);
        std::unique_ptr<GlobalBrowser> fresh = make();
        c.run(*fresh);
    }
}

TEST_F(GlobalBrowserTabsTest, DiscardingAProfileRemovesItsTabsAndSelectionOnly)
{
    const BrowserTab a = tabOf("https://a.example/", personal);
    const BrowserTab w1 = tabOf("https://w1.example/", work);
    const BrowserTab b = tabOf("https://b.example/", personal);
    // Pages of this test load nothing from the network.
    const BrowserTab w2 = tabOf("about:blank", work, true);
    const BrowserTab c = tabOf("https://c.example/", std::nullopt);
    browser->setTabs({a, w1, b, w2, c});
    browser->select(b.id);
    // The discarded profile is made the current one on purpose, as that is where closing the last
    // tab would bring a new home tab.
    profiles.setCurrentProfileID(work);
    browser->select(w1.id);
    browser->setAgentTabs({{QStringLiteral("agent"), w1.id}});
    // Makes a real page for w2, so that discarding has one to close.
    WebController* page = registry.controller(w2);
    // The object name serves as a mark: a private profile made anew would not have it, so finding
    // it later proves the same store is still in use.
    page->profile()->setObjectName(QStringLiteral("earlier"));

    browser->discardTabs(work);
    EXPECT_EQ(idsOf(browser->allTabs()), (std::vector {a.id, b.id, c.id}));
    // The selection entry for work is gone, and personal still points at b.
    EXPECT_EQ(browser->selectionByProfile(), (QHash<QUuid, QUuid> {{personal, b.id}}));
    EXPECT_EQ(registry.existingController(w2.id), nullptr);
    // No tab replaces them, even in the current profile.
    EXPECT_TRUE(browser->tabs().empty());
    EXPECT_FALSE(browser->selectedTab());
    // Unlike closeTab, discardTabs leaves the agent keys alone, so "agent" still names the removed
    // w1.
    EXPECT_EQ(browser->agentTabs(), (QHash<QString, QUuid> {{QStringLiteral("agent"), w1.id}}));
    // The private website data stays.
    EXPECT_EQ(registry.privateStore()->objectName(), QStringLiteral("earlier"));
}

TEST_F(GlobalBrowserTabsTest, PrivateDataGoesWithTheLastPrivateTabOfEveryProfile)
{
    const BrowserTab a = tabOf("https://a.example/", personal);
    const BrowserTab mine = tabOf("about:blank", personal, true);
    const BrowserTab theirs = tabOf("https://w.example/", work, true);
    browser->setTabs({a, mine, theirs});
    // Marks the private store through the page that uses it; a fresh store would have an empty
    // name.
    registry.controller(mine)->profile()->setObjectName(QStringLiteral("earlier"));
    browser->closeTab(mine.id);
    EXPECT_EQ(registry.existingController(mine.id), nullptr);
    // The page of the closed tab is gone, yet work still has a private tab, so the store must
    // survive.
    EXPECT_EQ(registry.privateStore()->objectName(), QStringLiteral("earlier"));

    browser->closeTab(theirs.id);
    // No page was ever made for theirs. The store is thus kept by private tabs in the list, not by
    // open pages, and is replaced once the last one closes.
    EXPECT_TRUE(registry.privateStore()->objectName().isEmpty());
}

TEST_F(GlobalBrowserTabsTest, TheStoredValueHoldsTabsAndSelectionsButNoPrivateTab)
{
    const BrowserTab kept = browser->addTab(QStringLiteral("https://kept.example/"), false, true);
    // Selecting the private tab makes it the personal profile's entry, which the stored selection
    // and the reload below depend on.
    const BrowserTab secret = browser->addTab(QStringLiteral("https://secret.example/"), true, true);
    profiles.setCurrentProfileID(work);
    // select is false, but this is the first tab of work, which has no entry yet, so it is
    // selected all the same.
    const BrowserTab other = browser->addTab(QStringLiteral("https://other.example/"), false, false);
    // The changes above share one pending write, so a single wait covers the three tabs.
    ASSERT_TRUE(waitForSave(*browser));

    const Json value = stored();
    std::vector<std::string> keys;
    for (const auto& [key, ignored] : value.items())
        keys.push_back(key);
    // Comparing the whole key list also proves that nothing else, such as the agent keys, is
    // stored.
    EXPECT_EQ(keys, (std::vector<std::string> {"selectionByProfile", "tabs"}));
    ASSERT_EQ(value["tabs"].size(), 2u);
    EXPECT_EQ(value["tabs"][0]["id"], uuidText(kept.id).toStdString());
    EXPECT_EQ(value["tabs"][0]["profileID"], uuidText(personal).toStdString());
    EXPECT_EQ(value["tabs"][0]["address"], "https://kept.example/");
    EXPECT_EQ(value["tabs"][0]["isPrivate"], false);
    EXPECT_EQ(value["tabs"][1]["id"], uuidText(other.id).toStdString());
    EXPECT_EQ(value["tabs"][1]["profileID"], uuidText(work).toStdString());
    // Spells out the text form, upper case without braces, so that a change in uuidText itself
    // would be noticed.
    EXPECT_EQ(QString::fromStdString(value["tabs"][1]["id"].get<std::string>()),
              other.id.toString(QUuid::WithoutBraces).toUpper());
    // A selection that names a private tab is written as it is.
    EXPECT_EQ(value["selectionByProfile"],
              Json({{uuidText(personal).toStdString(), uuidText(secret.id).toStdString()},
                    {uuidText(work).toStdString(), uuidText(other.id).toStdString()}}));

    // After a restart the private tab is gone and its profile shows its first tab.
    std::unique_ptr<GlobalBrowser> again = make();
    EXPECT_EQ(idsOf(again->allTabs()), (std::vector {kept.id, other.id}));
    // The current profile is still work, and the reloaded entry for it names this tab.
    EXPECT_EQ(again->selectedTab(), other);
    profiles.setCurrentProfileID(personal);
    // The stored entry names the private tab, which was never written, so the profile falls back
    // to its first tab, kept.
    EXPECT_EQ(again->selectedTab(), kept);
    EXPECT_TRUE(again->agentTabs().isEmpty());
}

TEST_F(GlobalBrowserTabsTest, StoredValuesOfEveryFormLoadTabByTab)
{
    const QString t1 = QStringLiteral("11111111-1111-4111-8111-111111111111");
    const QString t2 = QStringLiteral("22222222-2222-4222-8222-222222222222");
    const QString w = uuidText(work);
    // The first tab has neither a profile nor a private flag, and the second gives its profile in
    // lower case. Both must load, so these fields are optional and UUIDs are read in either case.
    const QString tabsJson = QStringLiteral(R"("tabs":[{"id":"%1","address":"https://one.example/"},
        {"id":"%2","address":"https://two.example/","profileID":"%3","isPrivate":false}])")
                                 .arg(t1, t2.toLower(), w.toLower());
    // Each case holds the JSON to load and the ids and selections expected from it. An entry that
    // cannot be used is passed over by itself, so the rest of the value still loads.
    const struct {
        const char* name;
        QString value;
        std::vector<QUuid> tabs;
        QHash<QUuid, QUuid> selection;
    } cases[] = {
        {"an older value: \"selected\" is the default profile's selection",
         QStringLiteral(R"({%1,"selected":"%2"})").arg(tabsJson, t2),
         {QUuid(t1), QUuid(t2)},
         {{personal, QUuid(t2)}}},
        {"\"selected\" is ignored beside \"selectionByProfile\"",
         QStringLiteral(R"({%1,"selected":"%2","selectionByProfile":{"%3":"%2"}})").arg(tabsJson, t2, w),
         {QUuid(t1), QUuid(t2)},
         {{work, QUuid(t2)}}},
        {"a key that is no UUID is skipped",
         QStringLiteral(R"({%1,"selectionByProfile":{"nope":"%2","%3":"%2"}})").arg(tabsJson, t2, w.toLower()),
         {QUuid(t1), QUuid(t2)},
         {{work, QUuid(t2)}}},
        {"a selection that names no UUID is skipped",
         QStringLiteral(R"({%1,"selectionByProfile":{"%2":5,"%3":"%4"}})").arg(tabsJson, w, uuidText(personal), t1),
         {QUuid(t1), QUuid(t2)},
         {{personal, QUuid(t1)}}},
        {"a tab without an address is skipped, the others load",
         QStringLiteral(R"({"tabs":[{"id":"%1"},{"id":"%2","address":"https://two.example/"}]})").arg(t1, t2),
         {QUuid(t2)},
         {}},
        {"private tabs are dropped",
         QStringLiteral(R"({"tabs":[{"id":"%1","address":"https://one.example/","isPrivate":true},
             {"id":"%2","address":"https://two.example/"}]})")
             .arg(t1, t2),
         {QUuid(t2)},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store(c.value.toUtf8());
        // The value has to be stored before this line, since the constructor is what reads it.
        std::unique_ptr<GlobalBrowser> loaded = make();
        EXPECT_EQ(idsOf(loaded->allTabs()), c.tabs);
        EXPECT_EQ(loaded->selectionByProfile(), c.selection);
        for (const BrowserTab& tab : loaded->allTabs())
            EXPECT_FALSE(tab.isPrivate);
        // Rewritten in the current form.
        ASSERT_TRUE(waitForSave(*loaded));
        // After the rewrite the old key must be gone, even where it was the source of the
        // selection.
        EXPECT_FALSE(stored().contains("selected"));
    }
    // A stored tab without a profile is the default profile's; new ones name theirs.
    store(QStringLiteral(R"({%1})").arg(tabsJson).toUtf8());
    std::unique_ptr<GlobalBrowser> loaded = make();
    // Loading does not fill in the missing profile: it stays empty, and the tab is simply listed
    // under the default one.
    EXPECT_EQ(loaded->allTabs().front().profileID, std::nullopt);
    // The list holds t1 alone because t2 names work, while personal is current.
    EXPECT_EQ(idsOf(loaded->tabs()), std::vector {QUuid(t1)});
    EXPECT_EQ(loaded->addTab(std::nullopt, false, false).profileID, personal);
}

TEST_F(GlobalBrowserTabsTest, AValueThatCannotBeReadIsKeptAsideAndTheBrowserStartsEmpty)
{
    // Here the value as a whole has the wrong shape: no JSON, no object, no list of tabs, or a
    // selection of the wrong kind. That rejects everything, whereas one bad tab or map entry is
    // merely skipped.
    const char* values[] = {
        "not json",
        R"(["tabs"])",
        R"({"selectionByProfile":{}})",
        R"({"tabs":{"id":"x"}})",
        R"({"tabs":[],"selected":"not a tab"})",
        R"({"tabs":[],"selectionByProfile":["x"]})",
    };
    for (const char* value : values) {
        SCOPED_TRACE(value);
        // Also removes the copy put aside for the previous value, which could otherwise make the
        // count below 2.
        clearDefaults(defaults);
        store(value);
        std::unique_ptr<GlobalBrowser> loaded = make();
        EXPECT_TRUE(loaded->allTabs().empty());
        EXPECT_TRUE(loaded->selectionByProfile().isEmpty());
        // The key is only known by its beginning, so it is found by filtering and then used in
        // full.
        QStringList aside = defaults.keys().filter(QStringLiteral("globalBrowserTabs.unreadable-"));
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(defaults.value(aside.front()).toByteArray(), QByteArray(value));
        // Nothing is written over it until something changes.
        EXPECT_FALSE(saveTimer(*loaded)->isActive());
        // Opening a home tab is the first real change, and it starts the write that replaces the
        // unreadable value.
        loaded->ensureTab();
        ASSERT_TRUE(waitForSave(*loaded));
        EXPECT_EQ(stored()["tabs"].size(), 1u);
        // The copy has to survive that write byte for byte, as the main key no longer holds the
        // old value.
        EXPECT_EQ(defaults.value(aside.front()).toByteArray(), QByteArray(value));
    }
}

TEST_F(GlobalBrowserTabsTest, FiveChangesInABurstAreOneWriteAfterTheLast)
{
    QTimer* timer = saveTimer(*browser);
    ASSERT_NE(timer, nullptr);
    // Building a browser on empty defaults is no change, so no write is pending yet.
    EXPECT_FALSE(timer->isActive());
    QSignalSpy writes(timer, &QTimer::timeout);
    const BrowserTab first = browser->addTab(QStringLiteral("https://one.example/"), false, true);
    const BrowserTab second = browser->addTab(QStringLiteral("https://two.example/"), false, false);
    browser->select(second.id);
    browser->setAddress(QStringLiteral("https://one.example/moved"), first.id);
    // The clock starts just before the fifth change, so the time measured includes the full delay
    // that follows it.
    QElapsedTimer sinceLast;
    sinceLast.start();
    browser->closeTab(second.id);
    // The changes so far live in memory alone; nothing is stored until the timer fires.
    EXPECT_FALSE(defaults.contains(GlobalBrowser::defaultsKey));
    ASSERT_TRUE(writes.wait(15000));
    EXPECT_GE(sinceLast.elapsed(), 300);
    EXPECT_EQ(writes.count(), 1);
    EXPECT_FALSE(timer->isActive());
    const Json value = stored();
    ASSERT_EQ(value["tabs"].size(), 1u);
    EXPECT_EQ(value["tabs"][0]["address"], "https://one.example/moved");
    // second was selected when it was closed, so the entry has moved to first, the one tab left,
    // before the write.
    EXPECT_EQ(value["selectionByProfile"][uuidText(personal).toStdString()], uuidText(first.id).toStdString());
}

TEST_F(GlobalBrowserTabsTest, TheSameAddressAgainIsNoChangeAndNoWrite)
{
    const BrowserTab tab = browser->addTab(QStringLiteral("https://one.example/"), false, true);
    // Lets the write for the new tab finish first. With the timer still running, its state would
    // say nothing about setAddress.
    ASSERT_TRUE(waitForSave(*browser));
    QSignalSpy changes(browser.get(), &GlobalBrowser::changed);
    browser->setAddress(tab.address, tab.id);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(saveTimer(*browser)->isActive());
    // A different address is the counter-check: the same call now gives one signal and starts the
    // timer.
    browser->setAddress(QStringLiteral("https://one.example/next"), tab.id);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(saveTimer(*browser)->isActive());
}

TEST_F(GlobalBrowserTabsTest, AChangeJustBeforeQuittingIsWrittenAsTheAppQuits)
{
    browser->addTab(QStringLiteral("https://last.example/"), false, true);
    ASSERT_TRUE(saveTimer(*browser)->isActive());
    // Shows that the value found below comes from quitting and not from an earlier write.
    EXPECT_FALSE(defaults.contains(GlobalBrowser::defaultsKey));
    // Emits the signal by name through the meta-object, as other code cannot emit it directly. The
    // test application itself keeps running.
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit");
    // Writing on quit also stops the timer, so the same change is not written a second time.
    EXPECT_FALSE(saveTimer(*browser)->isActive());
    const Json value = stored();
    ASSERT_EQ(value["tabs"].size(), 1u);
    EXPECT_EQ(value["tabs"][0]["address"], "https://last.example/");
}
