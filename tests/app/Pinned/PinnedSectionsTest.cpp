// The pinned web apps' pages: unread counts from their titles on the
// launcher badge, notifications of rises, reloads under memory pressure,
// and links and windows going to the app-wide browser.

#include "tests/app/Pinned/PinnedFixture.h"

#include "app/Models/AppSettings.h"

#include <QTest>
#include <QWebEngineView>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

using PinnedSectionsTest = PinnedFixture;

} // namespace

// Traces one page through the counts 0, 3, 4, 2, 0. The badge hears all five, with 0 sent as
// hidden and so listed as -1. Only the two rises notify, each with its difference: 0 to 3 gives "3
// new notifications" and 3 to 4 gives "1 new notification".
TEST_F(PinnedSectionsTest, RisesNotifyAndEveryCountReachesTheBadge)
{
    // The server must be on the bus before permission is asked, because the answer depends on
    // finding it there.
    startNotificationServer();
    ASSERT_TRUE(answered());
    const auto [mail, page] = pinnedApp(QStringLiteral("Team Mail"), QStringLiteral("/mail"));
    // The new page reports its count at once: 0, and nothing to announce.
    EXPECT_EQ(sections->unread().value(mail, -1), 0);
    ASSERT_TRUE(registry->protectedTabs.contains(mail));
    EXPECT_EQ(registry->existingController(mail), page);

    // Each call waits until the sections have the count, so the titles are taken one by one and
    // none is skipped over. The number is found at the start of a title as well as in its middle.
    title(mail, page, QStringLiteral("(3) Inbox"), 3);
    title(mail, page, QStringLiteral("Inbox (4) - Team"), 4);
    title(mail, page, QStringLiteral("(2) Inbox"), 2);
    title(mail, page, QStringLiteral("Inbox"), 0);
    ASSERT_TRUE(waitUntil([&] { return listener.updates.size() == 5; }));
    EXPECT_EQ(listener.counts(), (std::vector<qint64> { -1, 3, 4, 2, -1 }));
    for (const LauncherListener::Update& update : listener.updates)
        EXPECT_EQ(update.application, QStringLiteral("application://mirovanti.desktop"));

    // Without this round trip a notification wrongly sent for one of the falls could still be on
    // its way when the size is checked.
    pingServer();
    ASSERT_EQ(server.shown.size(), 2u);
    EXPECT_EQ(server.shown[0].summary, QStringLiteral("Team Mail"));
    EXPECT_EQ(server.shown[0].body, QStringLiteral("3 new notifications"));
    // In the notification protocol 0 means that nothing is replaced.
    EXPECT_EQ(server.shown[0].replaces, 0u);
    EXPECT_EQ(server.shown[1].summary, QStringLiteral("Team Mail"));
    EXPECT_EQ(server.shown[1].body, QStringLiteral("1 new notification"));
    // The second takes the first one's place.
    EXPECT_EQ(server.shown[1].replaces, server.shown[0].id);
    // No page text ever reaches a notification.
    for (const auto& shown : server.shown)
        EXPECT_FALSE(shown.body.contains(QLatin1String("Inbox")) || shown.summary.contains(QLatin1String("Inbox")));
}

TEST_F(PinnedSectionsTest, TheBadgeSumsEveryAppAndForgetsOneReleased)
{
    const auto [mail, mailPage] = pinnedApp(QStringLiteral("Mail"), QStringLiteral("/mail"));
    const auto [chat, chatPage] = pinnedApp(QStringLiteral("Chat"), QStringLiteral("/chat"));
    title(mail, mailPage, QStringLiteral("(2) Mail"), 2);
    title(chat, chatPage, QStringLiteral("(5) Chat"), 5);
    // The sum is 2 + 5 = 7. Only the newest update is compared, since the badge also hears the
    // steps on the way there.
    ASSERT_TRUE(waitUntil([&] { return !listener.counts().empty() && listener.counts().back() == 7; }));
    // Asking again gives the page held.
    EXPECT_EQ(sections->controller(chat), chatPage);

    // Releasing takes the app's 5 out of the sum, which leaves 2, and closes its page. The other
    // app keeps its count, its protection and its page.
    sections->release(chat);
    ASSERT_TRUE(waitUntil([&] { return listener.counts().back() == 2; }));
    EXPECT_FALSE(sections->unread().contains(chat));
    EXPECT_FALSE(registry->protectedTabs.contains(chat));
    EXPECT_EQ(registry->existingController(chat), nullptr);
    EXPECT_TRUE(registry->protectedTabs.contains(mail));
    EXPECT_EQ(registry->existingController(mail), mailPage);
    // Releasing what was never held, or twice, changes nothing.
    sections->release(chat);
    sections->release(QUuid::createUuid());
    EXPECT_EQ(sections->unread().value(mail), 2);
}

// A rise stays quiet only when both hold: the program is active and the risen app is the one
// shown. The table goes through all four combinations.
TEST_F(PinnedSectionsTest, OnlyTheAppInFrontOfThePersonStaysQuiet)
{
    startNotificationServer();
    ASSERT_TRUE(answered());
    const auto [mail, page] = pinnedApp(QStringLiteral("Mail"), QStringLiteral("/mail"));
    struct Case {
        bool active;
        bool mailShown;
        bool notifies;
    };
    const Case cases[] = {
        { true, true, false },
        { true, false, true },
        { false, true, true },
        { false, false, true },
    };
    int count = 0;
    std::size_t expected = 0;
    for (const Case& situation : cases) {
        // The sections ask for these two values through the functions set in makeSections, so
        // changing the members is enough and no new sections are needed.
        active = situation.active;
        shown = situation.mailShown ? std::optional(mail) : std::nullopt;
        // The count goes up by one each round, the quiet one included. The second round therefore
        // announces 1 and not 2: a rise that stayed quiet is not saved up for later.
        count += 1;
        title(mail, page, QStringLiteral("(%1) Mail").arg(count), count);
        // For the quiet round this is what proves silence, as anything sent would have arrived by
        // now.
        pingServer();
        expected += situation.notifies ? 1 : 0;
        EXPECT_EQ(server.shown.size(), expected) << "active " << situation.active << ", shown " << situation.mailShown;
        // The size check above does not stop the test, so an empty list must be ruled out before
        // its last entry is read.
        if (situation.notifies && !server.shown.empty())
            EXPECT_EQ(server.shown.back().body, QStringLiteral("1 new notification"));
    }
}

TEST_F(PinnedSectionsTest, WithoutANotificationServerOnlyTheBadgeShows)
{
    // Nothing owns the notification name on the private bus yet, so permission is refused.
    EXPECT_FALSE(answered());
    // A server that comes later is not asked before the next launch.
    startNotificationServer();
    const auto [mail, page] = pinnedApp(QStringLiteral("Mail"), QStringLiteral("/mail"));
    title(mail, page, QStringLiteral("(3) Mail"), 3);
    ASSERT_TRUE(waitUntil([&] { return !listener.counts().empty() && listener.counts().back() == 3; }));
    // The server does answer by now, so an empty list means that nothing was sent, not that nobody
    // was there to receive it.
    pingServer();
    EXPECT_TRUE(server.shown.empty());
    EXPECT_FALSE(sections->notificationsAllowed());
}

TEST_F(PinnedSectionsTest, ADeletedAppStillRisingIsTitledApp)
{
    startNotificationServer();
    ASSERT_TRUE(answered());
    const auto [mail, page] = pinnedApp(QStringLiteral("Mail"), QStringLiteral("/mail"));
    // From here the lookup finds no such app. The sections give no page for the id any more, but
    // the page they already hold lives on and its title still counts.
    apps.remove(mail);
    EXPECT_EQ(sections->controller(mail), nullptr);
    // This uses the page pointer taken before the removal, since asking the sections again gives
    // null.
    title(mail, page, QStringLiteral("(1) Mail"), 1);
    pingServer();
    ASSERT_EQ(server.shown.size(), 1u);
    EXPECT_EQ(server.shown[0].summary, QStringLiteral("App"));
    EXPECT_EQ(server.shown[0].body, QStringLiteral("1 new notification"));
}

TEST_F(PinnedSectionsTest, AFixedSectionOrAnUnknownAppHasNoPage)
{
    // Asking for an unknown id must leave no trace: no count, no protection and no page loaded.
    EXPECT_EQ(sections->controller(QUuid::createUuid()), nullptr);
    EXPECT_TRUE(sections->unread().isEmpty());
    EXPECT_TRUE(registry->protectedTabs.isEmpty());
    EXPECT_TRUE(registry->loadedTabs().isEmpty());
}

// Checks where memory counts as short, and the two waits: a minute between readings that act, and
// ten minutes between reloads of the same page.
TEST_F(PinnedSectionsTest, ShortMemoryReloadsBackgroundPagesAtMostEveryTenMinutes)
{
    AppSettings::shared().setRecyclePinnedUnderPressure(true);
    const auto [mail, mailPage] = pinnedApp(QStringLiteral("Mail"), QStringLiteral("/mail"));
    const QDateTime start = now;
    // 0.88 is still enough memory and 0.89 is not. The low reading does not use up the minute
    // either, as the next one acts at the same clock time.
    sections->memoryReading(0.88);
    EXPECT_TRUE(sections->lastRecycle().isEmpty());
    sections->memoryReading(0.89);
    EXPECT_EQ(sections->lastRecycle().value(mail), start);
    // The first request was the page's own load, the second is the reload.
    ASSERT_TRUE(waitUntil([&] { return pages.requestsFor(QStringLiteral("/mail")) == 2; }));

    // Within the minute a reading waits; the first reading after it passes.
    const auto [chat, chatPage] = pinnedApp(QStringLiteral("Chat"), QStringLiteral("/chat"));
    now = start.addSecs(20);
    // Only 20 seconds have passed since the reading that acted, so this one is held back and Chat
    // is not reloaded yet.
    sections->memoryReading(0.95);
    EXPECT_FALSE(sections->lastRecycle().contains(chat));
    now = start.addSecs(60);
    // This reading is far from short memory itself; the reload comes from the 0.95 held since
    // second 20. Chat gets the time of second 60, while Mail keeps its first time because its ten
    // minutes are not over.
    sections->memoryReading(0.10);
    EXPECT_EQ(sections->lastRecycle().value(chat), now);
    EXPECT_EQ(sections->lastRecycle().value(mail), start);

    ASSERT_TRUE(waitUntil([&] { return pages.requestsFor(QStringLiteral("/chat")) == 2; }));
    // Reloading gives memory back and keeps the page.
    EXPECT_EQ(mailPage->address(), pages.address(QStringLiteral("/mail")));
    EXPECT_EQ(registry->existingController(mail), mailPage);
}

TEST_F(PinnedSectionsTest, APageIsReloadedAgainOnlyMoreThanTenMinutesLater)
{
    AppSettings::shared().setRecyclePinnedUnderPressure(true);
    const auto [mail, page] = pinnedApp(QStringLiteral("Mail"), QStringLiteral("/mail"));
    const QDateTime start = now;
    // The limit itself is excluded: at 600 seconds the page is left alone, at 601 it is reloaded.
    // Both gaps are longer than the minute between readings, so that wait cannot decide the
    // result.
    for (const auto& [after, reloads] : { std::pair { 600, false }, std::pair { 601, true } }) {
        // Fresh sections over the same page, reloaded once at the start.
        makeSections();
        // The new sections hold nothing until they are asked. The registry still has the page, so
        // they take over the same one instead of loading another.
        ASSERT_EQ(sections->controller(mail), page);
        // The round before left the clock ten minutes ahead.
        now = start;
        sections->memoryReading(0.9);
        ASSERT_EQ(sections->lastRecycle().value(mail), start);
        now = start.addSecs(after);
        sections->memoryReading(0.9);
        // A page that was spared keeps the time of its first reload, so the recorded time tells
        // the two cases apart.
        EXPECT_EQ(sections->lastRecycle().value(mail), reloads ? now : start) << after << " s later";
    }
}

TEST_F(PinnedSectionsTest, TheSectionOnScreenIsSparedWhileTheAppIsActive)
{
    AppSettings::shared().setRecyclePinnedUnderPressure(true);
    const auto [mail, page] = pinnedApp(QStringLiteral("Mail"), QStringLiteral("/mail"));
    shown = mail;
    active = true;
    sections->memoryReading(0.99);
    EXPECT_TRUE(sections->lastRecycle().isEmpty());
    // In the background the shown page is reloaded like the others.
    active = false;
    // Going past the minute makes sure that this reading acts at once and is not held back behind
    // the one above.
    now = now.addSecs(61);
    sections->memoryReading(0.99);
    EXPECT_EQ(sections->lastRecycle().value(mail), now);
}

TEST_F(PinnedSectionsTest, WithTheSettingOffShortMemoryReloadsNothing)
{
    AppSettings::shared().setRecyclePinnedUnderPressure(false);
    pinnedApp(QStringLiteral("Mail"), QStringLiteral("/mail"));
    // The readings lie 61 seconds apart, so none is held back by the minute, and the page is in
    // the background. Only the setting can be what prevents the reload.
    for (int minute = 0; minute < 3; ++minute) {
        now = now.addSecs(61);
        sections->memoryReading(0.99);
    }
    EXPECT_TRUE(sections->lastRecycle().isEmpty());
    // The same sections follow the change at the next reading, so the setting need not be on when
    // they are made.
    AppSettings::shared().setRecyclePinnedUnderPressure(true);
    now = now.addSecs(61);
    sections->memoryReading(0.99);
    EXPECT_EQ(sections->lastRecycle().size(), 1);
}

TEST_F(PinnedSectionsTest, WatchingReadsTheMemoryFraction)
{
    AppSettings::shared().setRecyclePinnedUnderPressure(true);
    const auto [mail, page] = pinnedApp(QStringLiteral("Mail"), QStringLiteral("/mail"));
    int readings = 0;
    // This is set before watching starts, so the reload comes from this 0.97 and not from the
    // memory of the machine running the test.
    sections->memoryFraction = [&] {
        ++readings;
        return 0.97;
    };
    sections->watchMemoryPressure();
    // Watching may be asked for twice, and the page must still be reloaded.
    sections->watchMemoryPressure();
    ASSERT_TRUE(waitUntil([&] { return sections->lastRecycle().contains(mail); }));
    // Only a lower bound is checked, since the number of readings depends on how long the wait
    // took.
    EXPECT_GE(readings, 1);
}

// Calls the notifier directly, without the sections or their permission. Four requests become
// three notifications: the first of A goes out, the second and third wait for its id, and the
// third displaces the second. B has its own key and waits for nothing, so it arrives ahead of A's
// last one.
TEST_F(PinnedSectionsTest, NotificationsAskedForInARowReplaceEachOther)
{
    startNotificationServer();
    // Before the server has given the first one its id.
    notifications->notify(QStringLiteral("pinned-app:A"), QStringLiteral("Mail"), QStringLiteral("1 new notification"));
    notifications->notify(QStringLiteral("pinned-app:A"), QStringLiteral("Mail"), QStringLiteral("2 new notifications"));
    notifications->notify(QStringLiteral("pinned-app:A"), QStringLiteral("Mail"), QStringLiteral("3 new notifications"));
    notifications->notify(QStringLiteral("pinned-app:B"), QStringLiteral("Chat"), QStringLiteral("1 new notification"));
    ASSERT_TRUE(waitUntil([&] { return server.shown.size() == 3; }));
    // Three have arrived already; this gives the displaced one time to show up if it had been sent
    // after all.
    pingServer();
    ASSERT_EQ(server.shown.size(), 3u);
    EXPECT_EQ(server.shown[0].body, QStringLiteral("1 new notification"));
    EXPECT_EQ(server.shown[0].replaces, 0u);
    EXPECT_EQ(server.shown[1].summary, QStringLiteral("Chat"));
    EXPECT_EQ(server.shown[1].replaces, 0u);
    // The newest of those that waited takes the first one's place.
    EXPECT_EQ(server.shown[2].body, QStringLiteral("3 new notifications"));
    EXPECT_EQ(server.shown[2].replaces, server.shown[0].id);
}
