// Desktop notifications for conversations that start waiting for the person,
// against a notification server of the test's own on a private bus.

#include "app/Harness/Session/HarnessSession.h"
#include "app/Harness/Threads/ThreadWaitingNotifications.h"
#include "app/Store/ProjectStore.h"
#include "core/Foundation/Defaults.h"
#include "core/System/DesktopNotifications.h"
#include "tests/support/FakeNotificationServer.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/TestEnvironment.h"

#include <QDBusConnection>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Checks when a conversation that waits for an answer is announced on the desktop, with what text,
// and what a click on it does. The fixture opens two connections to a private bus, one for the
// app's side and one for a fake server that records what it is asked to show. A test puts a
// question on a conversation, runs a scan and reads the server's record, after a round trip where
// nothing more may arrive. The server is started by each test that needs it, so its absence can be
// tested too.
class ThreadWaitingNotificationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString address = startPrivateBus();
        ASSERT_FALSE(address.isEmpty());
        // Two named connections make the app and the server separate peers on the bus, as they
        // would be on a desktop.
        client = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, QStringLiteral("app")));
        desk = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, QStringLiteral("desk")));
        ASSERT_TRUE(client->isConnected() && desk->isConnected());
        store = std::make_unique<ProjectStore>(folder.filePath(QStringLiteral("projects.json")));
        web.name = QStringLiteral("web");
        web.path = folder.filePath(QStringLiteral("web"));
        other.name = QStringLiteral("api");
        other.path = folder.filePath(QStringLiteral("api"));
        store->setProjects({ web, other });
        notifications = std::make_unique<DesktopNotifications>(*client);
        // The callbacks read the fixture's fields at each call, so a test can change active
        // between two scans; raised counts requests to bring the window up.
        notifier = std::make_unique<ThreadWaitingNotifications>(defaults, *notifications,
            ThreadWaitingNotifications::Application {
                [this] { return active; }, [this] { return windowShown; }, [this] { ++raised; } });
    }
    // Conversations are held by HarnessSession itself, not by the fixture. They are closed here,
    // while the store and the notifier still exist.
    void TearDown() override { HarnessSession::closeAll(); }

    void startServer()
    {
        // The object is registered before the name, so whoever sees the service appear also finds
        // something that answers.
        ASSERT_TRUE(desk->registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &server));
        ASSERT_TRUE(desk->registerService(QStringLiteral("org.freedesktop.Notifications")));
    }

    HarnessSession& conversation(const Project& project, const QString& title)
    {
        // add() takes the ownership; the reference returned is good until closeAll().
        HarnessSession& made = HarnessSession::add(std::make_unique<HarnessSession>(project.id, project.path));
        made.setName(title);
        return made;
    }

    // Replaces the list of questions, always with the same request ID. A new waiting period
    // therefore comes from the list having been empty in between, not from a new ID.
    static void ask(HarnessSession& conversation, const QString& question)
    {
        UserQuestionRequest request;
        request.id = QStringLiteral("q");
        request.questions.push_back({ question, QStringLiteral("Q"), {}, false });
        conversation.setUserQuestions({ request });
    }

    // Waits for the server to have been asked `count` times; a later scan
    // that would post again is caught by the check after a round trip.
    bool shownCount(std::size_t count)
    {
        return waitUntil([&] { return server.shown.size() >= count; }) && server.shown.size() == count;
    }

    // Lets every Notify on its way reach the server.
    void roundTrip()
    {
        bool answered = false;
        // The answer's value is ignored, because the callback is also expected when no server is
        // on the bus.
        notifications->checkServer([&](bool) { answered = true; });
        ASSERT_TRUE(waitUntil([&] { return answered; }));
    }

    QTemporaryDir folder;
    // A random name keeps the stored switch of one test out of the next.
    Defaults defaults { QStringLiteral("test.thread-waiting.") + QUuid::createUuid().toString(QUuid::WithoutBraces) };
    std::unique_ptr<QDBusConnection> client;
    std::unique_ptr<QDBusConnection> desk;
    FakeNotificationServer server;
    std::unique_ptr<ProjectStore> store;
    Project web;
    Project other;
    std::unique_ptr<DesktopNotifications> notifications;
    // Declared after the notifications it refers to, so it is destroyed before them.
    std::unique_ptr<ThreadWaitingNotifications> notifier;
    // In the background by default, so a scan announces unless a test sets this.
    bool active = false;
    bool windowShown = true;
    int raised = 0;
};

} // namespace

TEST_F(ThreadWaitingNotificationsTest, AConversationThatStartsWaitingNotifiesOncePerWaitingPeriod)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    HarnessSession& fix = conversation(web, QStringLiteral("Fix login"));
    notifier->start();
    // A second start must not lead to a second notification for the same period.
    notifier->start();
    // Whitespace is collapsed before the cut to 120 characters: the cleaned opening has 27, so 93
    // of the x remain. Cutting first would leave 89 of them, as the raw opening has 31.
    ask(fix, QStringLiteral("Which\n  branch should   I use? ") + QString(150, u'x'));
    // The scan of the timer, within about a second.
    ASSERT_TRUE(waitUntil([&] { return !server.shown.empty(); }));
    // A copy, because its ID is needed after the server's list has grown.
    const FakeNotificationServer::Shown shown = server.shown.front();
    EXPECT_EQ(shown.summary, QStringLiteral("web · Fix login"));
    EXPECT_EQ(shown.body, (QStringLiteral("Which branch should I use? ") + QString(150, u'x')).left(120));
    EXPECT_EQ(shown.actions, (QStringList { QStringLiteral("default"), QString() }));
    EXPECT_EQ(shown.hints.value(QStringLiteral("sound-name")).toString(), QStringLiteral("message-new-instant"));

    notifier->scan();
    notifier->scan();
    ASSERT_NO_FATAL_FAILURE(roundTrip());
    EXPECT_EQ(server.shown.size(), 1u) << "one per waiting period";

    // Answered, then asked again: a new period.
    fix.setUserQuestions({});
    // Runs while nothing waits, so the notifier can see the first period end before the next
    // question comes.
    notifier->scan();
    ask(fix, QStringLiteral("And now?"));
    notifier->scan();
    ASSERT_TRUE(shownCount(2));
    EXPECT_EQ(server.shown.back().body, QStringLiteral("And now?"));
    EXPECT_EQ(server.shown.back().replaces, shown.id) << "the same conversation's notification is replaced";
}

TEST_F(ThreadWaitingNotificationsTest, WhatThePersonSeesOrSwitchedOffIsNeverAnnounced)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    HarnessSession& looked = conversation(web, QStringLiteral("Looked at"));
    const QUuid view = QUuid::createUuid();
    notifier->visibleChats.insert(view, looked.id);
    // With the chat visible, its project selected and the app active, the person is looking at the
    // question.
    store->setSelectedProjectID(web.id);
    active = true;
    ask(looked, QStringLiteral("Shown?"));
    notifier->scan();
    // Looking away later does not announce the same waiting period.
    store->setSelectedProjectID(other.id);
    notifier->scan();

    HarnessSession& meeting = conversation(web, QStringLiteral("Meeting"));
    meeting.isMeeting = true;
    ask(meeting, QStringLiteral("Meeting question"));
    // Switched off before the next scan, so both new questions are first seen while nothing may be
    // announced. The quiet one is in no visible chat, so the switch is what silences it.
    notifier->setEnabled(false);
    HarnessSession& quiet = conversation(other, QStringLiteral("Quiet"));
    ask(quiet, QStringLiteral("Off?"));
    notifier->scan();
    // Switched on during that period: still nothing for it.
    notifier->setEnabled(true);
    notifier->scan();
    // That nothing was posted can be claimed only once whatever was on its way has arrived.
    ASSERT_NO_FATAL_FAILURE(roundTrip());
    EXPECT_TRUE(server.shown.empty());
    EXPECT_EQ(defaults.storedBool(QStringLiteral("threadWaitingNotifications.enabled")), true);

    // In the background, the shown conversation is announced.
    active = false;
    HarnessSession& behind = conversation(web, QStringLiteral("Behind"));
    // Visible and in the selected project, like the first one, but now the app is not active. The
    // count of 1 also shows that the earlier periods stay unannounced in the background.
    notifier->visibleChats.insert(QUuid::createUuid(), behind.id);
    store->setSelectedProjectID(web.id);
    ask(behind, QStringLiteral("Seen from afar?"));
    notifier->scan();
    ASSERT_TRUE(shownCount(1));
    EXPECT_EQ(server.shown.front().summary, QStringLiteral("web · Behind"));
}

TEST_F(ThreadWaitingNotificationsTest, TheSwitchIsReadBackAndOnUnlessStoredOff)
{
    // A value that is not a boolean does not count as off. The application callbacks can stay
    // empty, as only the stored switch is read.
    defaults.setValue(QStringLiteral("threadWaitingNotifications.enabled"), QStringLiteral("no"));
    EXPECT_TRUE(ThreadWaitingNotifications(defaults, *notifications, {}).enabled());
    defaults.setValue(QStringLiteral("threadWaitingNotifications.enabled"), false);
    EXPECT_FALSE(ThreadWaitingNotifications(defaults, *notifications, {}).enabled());
}

TEST_F(ThreadWaitingNotificationsTest, TheQuestionIsTheFirstThatWaits)
{
    HarnessSession& owner = conversation(web, QStringLiteral("Owner"));
    HarnessSession& worker = conversation(web, QStringLiteral("Worker"));
    // Links the worker to its owner, where questions captured for the worker are looked up. The
    // test adds sources from the weakest to the strongest: fixed text, tool row, owner's question,
    // engine's request.
    worker.openedBy = owner.id;
    EXPECT_EQ(ThreadWaitingNotifications::question(worker), QStringLiteral("This conversation needs your answer."));

    HarnessItem asking(QStringLiteral("t1"), HarnessItem::Kind::tool);
    asking.setName(QStringLiteral("AskUserQuestion"));
    asking.setInput({ { "questions", Json::array({ { { "question", "From the tool?" } } }) } });
    worker.appendItem(asking);
    EXPECT_EQ(ThreadWaitingNotifications::question(worker), QStringLiteral("From the tool?"));

    owner.threadHumanQuestions.capture(worker.id, worker.title(), std::nullopt, QStringLiteral("From the owner?"),
        QStringLiteral("a1"));
    EXPECT_EQ(ThreadWaitingNotifications::question(worker), QStringLiteral("From the owner?"));
    // Once answered, the owner's question no longer counts and the tool row shows through again.
    owner.threadHumanQuestions.answer(worker.id, QStringLiteral("yes"));
    EXPECT_EQ(ThreadWaitingNotifications::question(worker), QStringLiteral("From the tool?"));

    ask(worker, QStringLiteral("From the engine?"));
    EXPECT_EQ(ThreadWaitingNotifications::question(worker), QStringLiteral("From the engine?"));

    // A tool row of another shape gives nothing, and no earlier row is tried.
    HarnessSession& odd = conversation(web, QStringLiteral("Odd"));
    // A well-formed row comes first, so the fixed text below proves that the search stops at the
    // newest question row.
    odd.appendItem(asking);
    HarnessItem shapeless(QStringLiteral("t2"), HarnessItem::Kind::tool);
    shapeless.setName(QStringLiteral("AskUserQuestion"));
    shapeless.setInput({ { "questions", "none" } });
    odd.appendItem(shapeless);
    EXPECT_EQ(ThreadWaitingNotifications::question(odd), QStringLiteral("This conversation needs your answer."));
}

TEST_F(ThreadWaitingNotificationsTest, AClickOpensTheProjectAndTheConversation)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    HarnessSession& first = conversation(other, QStringLiteral("First"));
    HarnessSession& asking = conversation(other, QStringLiteral("Asking"));
    // The click has to change each of these: another conversation selected, the terminals view and
    // another project.
    HarnessSession::select(first.id, other.id);
    store->setViewMode(ProjectViewMode::terminals, other.id);
    store->setSelectedProjectID(web.id);
    ask(asking, QStringLiteral("Which one?"));
    notifier->scan();
    ASSERT_TRUE(shownCount(1));

    // If this one were acted on too, raised would end above 1, which the check at the end would
    // catch.
    FakeNotificationServer::click(*desk, 999); // no notification of ours
    FakeNotificationServer::click(*desk, server.shown.front().id);
    ASSERT_TRUE(waitUntil([&] { return raised == 1; }));
    EXPECT_EQ(store->selectedProjectID(), other.id);
    EXPECT_EQ(store->project(other.id)->viewMode, ProjectViewMode::agent);
    EXPECT_EQ(HarnessSession::selectedThreadID(other.id), asking.id);

    // The conversation is gone: a click does nothing.
    store->setSelectedProjectID(web.id);
    // Ends the references first and asking, so from here on only the ID in the server's record is
    // used.
    HarnessSession::closeAll();
    FakeNotificationServer::click(*desk, server.shown.front().id);
    ASSERT_NO_FATAL_FAILURE(roundTrip());
    // Delivers what the round trip left in the event queue, so a late reaction to the click would
    // still be counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(store->selectedProjectID(), web.id);
}

TEST_F(ThreadWaitingNotificationsTest, InFrontOnlyWaitingConversationsAreShownAndWithoutAServerNothingFails)
{
    // No server on the bus: the scan runs, posts go nowhere.
    HarnessSession& asking = conversation(web, QStringLiteral("Asking"));
    ask(asking, QStringLiteral("Anyone?"));
    notifier->start();
    notifier->scan();
    ASSERT_NO_FATAL_FAILURE(roundTrip());

    ASSERT_NO_FATAL_FAILURE(startServer());
    active = true;
    notifications->notify(QStringLiteral("pinned-app:mail"), QStringLiteral("Mail"), QStringLiteral("1 new notification"));
    // The first period passed while there was no server, so a new one is needed before anything
    // can be announced.
    asking.setUserQuestions({});
    notifier->scan();
    ask(asking, QStringLiteral("Still there?"));
    notifier->scan();
    // The conversation is in no visible chat, so it is announced although the app is active. The
    // mail notification is held back, or the count would be 2.
    ASSERT_TRUE(shownCount(1));
    EXPECT_EQ(server.shown.front().body, QStringLiteral("Still there?")) << "the other feature's stays quiet in front";
    active = false;
    // The same call as before, now let through because the app is in the background.
    notifications->notify(QStringLiteral("pinned-app:mail"), QStringLiteral("Mail"), QStringLiteral("1 new notification"));
    ASSERT_TRUE(shownCount(2));
}
