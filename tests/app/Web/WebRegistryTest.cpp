// The registry of every tab's controller: one per tab, on the website data of
// its browsing profile, with changes forwarded at a bounded rate and idle
// background tabs unloaded.

#include "app/Web/WebRegistry.h"

#include "app/Models/BrowserProfiles.h"
#include "app/Models/BrowserTab.h"
#include "app/Models/Project.h"
#include "app/Web/WebController.h"
#include "core/Foundation/Defaults.h"
#include "core/Foundation/Json.h"
#include "tests/app/Web/PageServer.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Time and the idle limit are plain members here, so a test ages its tabs by moving `now` and
// never sleeps. Members are destroyed in reverse order, so the registry goes before the profiles
// it was given and before the folder its data lies in.
struct WebRegistryTest : ::testing::Test {
    // In the test's home, which goes with the process: the engine may still
    // write a closed profile's last files as the test ends.
    QTemporaryDir folder {home() + QStringLiteral("/registry-XXXXXX")};
    Defaults defaults {QStringLiteral("test.webRegistry")};
    // Each test starts from the seeded profile alone.
    const bool fresh = (clearDefaults(defaults), true);
    // Must stay below `fresh`: members are initialised in the order they are declared, so the
    // stored defaults are cleared before the profiles are built on them.
    BrowserProfiles profiles {defaults};
    std::unique_ptr<WebRegistry> registry;
    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    int minutes = 15;

    void SetUp() override { makeRegistry(); }

    void makeRegistry()
    {
        // Ends the old registry before the new one is built. With the assignment alone, the new
        // one would be constructed first and both would be on the same folder for a moment.
        registry.reset();
        registry = std::make_unique<WebRegistry>(profiles, webProfiles());
        // Both functions read the fixture's members at each call, so a test that changes `now` or
        // `minutes` needs no new registry.
        registry->clock = [this] { return now; };
        registry->idleMinutes = [this] { return minutes; };
    }

    QString webProfiles() const { return folder.filePath(QStringLiteral("WebProfiles")); }

    // The registry is asked for controllers by tab id, so the tests count on each tab made here
    // having an id of its own.
    static BrowserTab tab(const QString& address = QStringLiteral("about:blank"))
    {
        BrowserTab made;
        made.address = address;
        return made;
    }
    // A controller that loads nothing.
    WebController* quiet(const BrowserTab& tab) { return registry->controller(tab, registry->dataStore(tab.profileID)); }
};

TEST_F(WebRegistryTest, EachTabHasOneControllerOnItsProfilesData)
{
    const BrowserTab first = tab();
    WebController* controller = quiet(first);
    // Asked without a data store this time, the registry still hands back the controller it
    // already has for the tab.
    EXPECT_EQ(registry->controller(first), controller);
    EXPECT_EQ(registry->existingController(first.id), controller);

    BrowserTab secret = tab();
    secret.isPrivate = true;
    BrowserTab other = tab();
    other.isPrivate = true;
    // Private tabs share one store that is kept off the disk: the second private tab must land on
    // the very same profile object.
    QWebEngineProfile* privateData = registry->controller(secret)->profile();
    EXPECT_TRUE(privateData->isOffTheRecord());
    EXPECT_EQ(registry->controller(other)->profile(), privateData);
    EXPECT_TRUE(registry->controller(other)->isPrivate());

    // The default profile's data is one persistent store for the whole app.
    QWebEngineProfile* personal = registry->dataStore(std::nullopt);
    EXPECT_FALSE(personal->isOffTheRecord());
    EXPECT_EQ(controller->profile(), personal);
    // An id that no profile has falls back to the default profile's data.
    EXPECT_EQ(registry->dataStore(QUuid::createUuid()), personal);
    EXPECT_EQ(personal->persistentStoragePath(),
              QDir(webProfiles()).filePath(QStringLiteral("D3FA0175-0000-4000-A000-000000000001")));

    // Another profile has its own, in a folder only its owner can enter.
    const BrowserProfile client = *profiles.addProfile(QStringLiteral("Client"));
    BrowserTab clientTab = tab();
    clientTab.profileID = client.id;
    QWebEngineProfile* clientData = quiet(clientTab)->profile();
    EXPECT_NE(clientData, personal);
    // Asking for the store directly gives the object the client's tab already uses, not a second
    // one on the same folder.
    EXPECT_EQ(registry->dataStore(client.id), clientData);
    const QString clientFolder = QDir(webProfiles()).filePath(uuidText(client.id));
    EXPECT_EQ(clientData->persistentStoragePath(), clientFolder);
    struct stat mode {};
    ASSERT_EQ(stat(QFile::encodeName(clientFolder).constData(), &mode), 0);
    // st_mode also holds the file type, so the mask keeps the permission bits alone. 0700 lets the
    // owner read, write and enter, and gives group and others nothing.
    EXPECT_EQ(mode.st_mode & 0777, 0700u);
    // The same limits hold for all three stores: a page from a local file may reach neither other
    // local files nor remote addresses.
    for (QWebEngineProfile* data : {personal, clientData, privateData}) {
        EXPECT_FALSE(data->settings()->testAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls));
        EXPECT_FALSE(data->settings()->testAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls));
    }
}

TEST_F(WebRegistryTest, PrivateDataIsDroppedOnceNoPrivatePageIsLeft)
{
    BrowserTab secret = tab();
    secret.isPrivate = true;
    QWebEngineProfile* kept = registry->controller(secret, registry->privateStore())->profile();
    // The name marks this object. A new profile could be allocated at the address of a deleted
    // one, so comparing pointers later would prove nothing; an empty name does.
    kept->setObjectName(QStringLiteral("earlier"));
    // A private page still uses it.
    registry->dropPrivateStore();
    EXPECT_EQ(registry->privateStore(), kept);
    registry->close(secret.id);
    // With its only private tab closed, the same call that did nothing above now lets the store
    // go.
    registry->dropPrivateStore();
    BrowserTab next = tab();
    next.isPrivate = true;
    // No store is passed in, and the private tab still gets one that is off the record.
    QWebEngineProfile* fresh = registry->controller(next, nullptr)->profile();
    EXPECT_TRUE(fresh->isOffTheRecord());
    EXPECT_TRUE(fresh->objectName().isEmpty());
}

TEST_F(WebRegistryTest, ARemovedProfilesDataGoesOnceNoPageUsesIt)
{
    const BrowserProfile client = *profiles.addProfile(QStringLiteral("Client"));
    BrowserTab clientTab = tab();
    clientTab.profileID = client.id;
    quiet(clientTab);
    // A tab on the default profile brings that profile's store into use as well, so its folder can
    // be checked beside the client's.
    quiet(tab());
    const QString clientFolder = QDir(webProfiles()).filePath(uuidText(client.id));
    const QString personalFolder = QDir(webProfiles()).filePath(uuidText(BrowserProfiles::defaultProfileIdentifier));
    ASSERT_TRUE(QFileInfo::exists(clientFolder));

    // A page still uses it: the data stays until the tab closes.
    profiles.remove(client.id);
    EXPECT_TRUE(QFileInfo::exists(clientFolder));
    EXPECT_NE(registry->existingController(clientTab.id), nullptr);
    // Closing the last tab on the removed profile is what releases its data; removing the profile
    // had only taken it off the list.
    registry->close(clientTab.id);
    // The engine may still be closing the profile's files as it goes; what
    // it leaves is removed after it.
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(clientFolder); }));
    EXPECT_TRUE(QFileInfo::exists(personalFolder));
    // The default profile's never goes.
    profiles.remove(BrowserProfiles::defaultProfileIdentifier);
    EXPECT_TRUE(QFileInfo::exists(personalFolder));

    // Folders of profiles no longer listed are swept when a registry starts;
    // listed ones, the default's and what is not a profile's stay.
    const QString gone = QDir(webProfiles()).filePath(uuidText(QUuid::createUuid()));
    // Adding the profile is what makes this folder a listed one. The folder before it is named by
    // a UUID no profile has, and the one after it by something that is no UUID at all.
    const QString kept = QDir(webProfiles()).filePath(uuidText(profiles.addProfile(QStringLiteral("Kept"))->id));
    const QString stranger = QDir(webProfiles()).filePath(QStringLiteral("notes"));
    for (const QString& path : {gone, kept, stranger})
        ASSERT_TRUE(QDir().mkpath(path));
    // The checks below do not wait, so the sweep has to be finished when the constructor returns.
    makeRegistry();
    EXPECT_FALSE(QFileInfo::exists(gone));
    EXPECT_TRUE(QFileInfo::exists(kept));
    EXPECT_TRUE(QFileInfo::exists(stranger));
    EXPECT_TRUE(QFileInfo::exists(personalFolder));
}

TEST_F(WebRegistryTest, IdleBackgroundTabsAreUnloaded)
{
    const QUuid surface = QUuid::createUuid();
    const BrowserTab recent = tab(), old = tab(), shown = tab(), pinned = tab(), downloading = tab();
    for (const BrowserTab& each : {recent, old, shown, pinned, downloading})
        quiet(each);
    // With the clock at 12:00 and a limit of 15 minutes, this tab was last active at 11:46, which
    // is 14 minutes ago and within the limit. The others get 11:44, 16 minutes ago, and are
    // overdue.
    registry->lastActive.insert(recent.id, now.addSecs(-14 * 60));
    for (const BrowserTab& each : {old, shown, pinned, downloading})
        registry->lastActive.insert(each.id, now.addSecs(-16 * 60));
    registry->setShowing(shown.id, surface);
    // Written after setShowing, so that no time stamped there can be what saves the tab. At an
    // hour idle, only being on screen keeps it.
    registry->lastActive.insert(shown.id, now.addSecs(-60 * 60));
    registry->protectedTabs.insert(pinned.id);
    registry->downloadingTabs.insert(downloading.id);

    // Zero switches unloading off; it does not mean that a tab is overdue at once.
    minutes = 0;
    registry->discardIdleTabs();
    EXPECT_NE(registry->existingController(old.id), nullptr) << "0 minutes unloads nothing";
    minutes = 15;
    // Created after the pass with 0 minutes, so it counts the signals of the next pass alone.
    QSignalSpy changed(registry.get(), &WebRegistry::changed);
    registry->discardIdleTabs();
    EXPECT_EQ(registry->existingController(old.id), nullptr);
    EXPECT_FALSE(registry->lastActive.contains(old.id));
    // Each of these stays for a different reason: 14 minutes is under the limit, one is on screen,
    // one is protected and one is downloading.
    for (const BrowserTab& each : {recent, shown, pinned, downloading})
        EXPECT_NE(registry->existingController(each.id), nullptr);
    EXPECT_EQ(changed.size(), 1);

    // Hiding stamps the tab: its idle time counts from then.
    registry->setShowing(std::nullopt, surface);
    EXPECT_EQ(registry->lastActive.value(shown.id), now);
    // At 12:16 the tab hidden at 12:00 has been idle for 16 minutes and the recent one for 30, so
    // both go. The pinned and downloading tabs are at 32 minutes and stay only because of the sets
    // they are in.
    now = now.addSecs(16 * 60);
    registry->discardIdleTabs();
    EXPECT_EQ(registry->existingController(shown.id), nullptr);
    EXPECT_EQ(registry->existingController(recent.id), nullptr);
    EXPECT_NE(registry->existingController(pinned.id), nullptr);
    EXPECT_NE(registry->existingController(downloading.id), nullptr);
}

TEST_F(WebRegistryTest, AnUnloadedTabShownAgainLoadsItsStoredAddress)
{
    PageServer pages;
    pages.pages.insert(QStringLiteral("/kept"), "<title>Kept</title>");
    ASSERT_TRUE(pages.listen());
    const BrowserTab stored = tab(pages.address(QStringLiteral("/kept")));
    WebController* first = registry->controller(stored);
    ASSERT_TRUE(waitUntil([&] { return first->pageTitle() == QStringLiteral("Kept"); }));
    // 20 minutes is past the limit of 15, and the tab was never marked as showing, so nothing
    // holds it.
    now = now.addSecs(20 * 60);
    registry->discardIdleTabs();
    ASSERT_EQ(registry->existingController(stored.id), nullptr);

    WebController* again = registry->controller(stored);
    // Making the controller stamps the tab with the current time. Left with its old time, it would
    // be overdue again at the next pass.
    EXPECT_EQ(registry->lastActive.value(stored.id), now);
    ASSERT_TRUE(waitUntil([&] { return again->pageTitle() == QStringLiteral("Kept"); }));
    // One request for each controller: the second one fetched the page anew.
    EXPECT_EQ(pages.requestsFor(QStringLiteral("/kept")), 2);
}

TEST_F(WebRegistryTest, TheReaperStartsOnce)
{
    // No timer runs until it is asked for, which is why the other tests can call discardIdleTabs
    // themselves and know exactly when a pass happens.
    EXPECT_EQ(registry->reaper(), nullptr);
    registry->startReaping();
    const QTimer* reaper = registry->reaper();
    ASSERT_NE(reaper, nullptr);
    registry->startReaping();
    EXPECT_EQ(registry->reaper(), reaper);
    // The same pointer alone would not reveal a second timer running beside the first, so the
    // registry's direct children are counted too.
    EXPECT_EQ(registry->findChildren<QTimer*>(Qt::FindDirectChildrenOnly).size(), 1);
    EXPECT_TRUE(reaper->isActive());
    EXPECT_EQ(reaper->interval(), 60 * 1000);
}

TEST_F(WebRegistryTest, TabChangesReachObserversAtABoundedRate)
{
    PageServer pages;
    pages.pages.insert(QStringLiteral("/t"), "<title>Start</title>");
    ASSERT_TRUE(pages.listen());
    const BrowserTab titled = tab(pages.address(QStringLiteral("/t")));
    // One clock times both lists, so deliveries and title changes can be compared directly.
    QElapsedTimer clock;
    clock.start();
    // Milliseconds at which each change was delivered. The gaps are later held to 230 instead of
    // the full 250, which leaves 20 for timers that fire a little unevenly.
    QList<qint64> forwarded;
    QList<qint64> titles;
    QObject::connect(registry.get(), &WebRegistry::tabChanged, registry.get(), [&](const QUuid& id) {
        EXPECT_EQ(id, titled.id);
        forwarded << clock.elapsed();
    });
    WebController* controller = registry->controller(titled);
    // The filter on 'T' leaves out the page's first title, "Start", so the list covers only the
    // titles T0 to T9 set by the script.
    QObject::connect(controller, &WebController::changed, controller, [&] {
        if (controller->pageTitle() && controller->pageTitle()->startsWith('T'))
            titles << clock.elapsed();
    });
    ASSERT_TRUE(waitUntil([&] { return controller->pageTitle() == QStringLiteral("Start") && !controller->isLoading(); }));

    controller->evaluateJS(QStringLiteral("for (let i = 0; i < 10; ++i) document.title = 'T' + i; 'ok'"),
                           [](const QString&) {});
    ASSERT_TRUE(waitUntil([&] { return controller->pageTitle() == QStringLiteral("T9"); }));
    // The latest change is delivered, after the last one made.
    ASSERT_TRUE(waitUntil([&] { return !forwarded.isEmpty() && forwarded.back() + 2 >= titles.back(); }));
    // At most one delivery per 250 ms, so a burst within 100 ms gives two at most.
    for (qsizetype i = 1; i < forwarded.size(); ++i)
        EXPECT_GE(forwarded[i] - forwarded[i - 1], 230) << i;
    // On a slow machine the titles may come in over a longer time, and more than two deliveries
    // would then be right. The limit is checked only for a short burst: one delivery at its start
    // and one after the 250 ms pause.
    if (titles.back() - titles.front() <= 100) {
        const auto inBurst = std::count_if(forwarded.begin(), forwarded.end(), [&](qint64 at) { return at >= titles.front(); });
        EXPECT_LE(inBurst, 2);
    }
}

TEST_F(WebRegistryTest, ClosingForgetsTabs)
{
    Project project;
    project.browserTabs = {tab(), tab()};
    // A project whose tabs never had controllers changes nothing.
    QSignalSpy changed(registry.get(), &WebRegistry::changed);
    // Neither tab has been given a controller yet, so there is nothing to close and observers must
    // hear nothing.
    registry->closeAll(project);
    EXPECT_TRUE(changed.isEmpty());
    for (const BrowserTab& each : project.browserTabs)
        quiet(each);
    // Put in by hand, as no download runs here: closing has to clear the mark as well, or the id
    // would outlive its tab.
    registry->downloadingTabs.insert(project.browserTabs[0].id);
    registry->closeAll(project);
    for (const BrowserTab& each : project.browserTabs) {
        EXPECT_EQ(registry->existingController(each.id), nullptr);
        EXPECT_FALSE(registry->lastActive.contains(each.id));
    }
    EXPECT_TRUE(registry->downloadingTabs.isEmpty());
}

} // namespace
