// A host's roster sync against the fake daemon, with its debounce on a
// clock of the test's own: bursts fold into one push, unchanged rosters are
// not sent, a failure is logged and sent again with the next change, and a
// superseded or stopped push changes nothing.

#include "tests/support/FakeHostDaemon.h"

#include "app/Host/HostdHttpClient.h"
#include "app/Host/RemoteRosterSync.h"
#include "core/Foundation/Defaults.h"
#include "core/Host/HostdRoute.h"
#include "tests/support/TestEnvironment.h"

#include <QPointer>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Runs a RemoteRosterSync whose surroundings all belong to the test: RosterClock replaces its
// timer, a lambda over the fixture's map supplies the rosters, and the fake daemon records the
// requests per project. A test edits the map, emits changed, moves the clock and then counts
// requests or looks at pushed(). Where nothing should have been sent, settle() makes a round trip
// first, so that a stray request would have been seen. Warnings gather in one static list, which
// is emptied before each test.
QStringList& rosterWarnings()
{
    static QStringList lines;
    return lines;
}
// Qt takes a plain function pointer as its message handler, which is why the lines go into a
// static list and not into the fixture. Messages of other types are dropped while this handler is
// installed.
void noteRosterWarning(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg)
        rosterWarnings().append(message);
}

// Time stands still until the test moves it.
struct RosterClock {
    struct Due {
        qint64 at;
        // A QPointer turns null when its object is destroyed, so work whose context is gone gets
        // skipped when its time comes.
        QPointer<QObject> context;
        std::function<void()> work;
    };
    RemoteRosterSync::Timer timer()
    {
        return [this](std::chrono::milliseconds delay, QObject* context, std::function<void()> work) {
            due.push_back({now + delay.count(), context, std::move(work)});
        };
    }
    void advance(qint64 ms)
    {
        now += ms;
        for (auto next = due.begin(); next != due.end();) {
            // Work is due when its time is reached, not just passed: with a delay of 300 set at
            // 200, it waits at 499 and runs at 500.
            if (next->at > now) {
                ++next;
                continue;
            }
            Due ready = std::move(*next);
            next = due.erase(next);
            if (ready.context)
                ready.work();
        }
    }
    qint64 now = 0;
    std::vector<Due> due;
};

class RemoteRosterSyncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rosterWarnings().clear();
        previousHandler = qInstallMessageHandler(noteRosterWarning);
        rosters[first] = roster("claude/opus");
        rosters[second] = roster("codex/gpt-7/");
        // The timer is replaced before any test calls start, so no wait of the sync ever runs on
        // real time.
        sync.timer = clock.timer();
        daemon.answer(target(first), {{200, {}}});
        daemon.answer(target(second), {{200, {}}});
    }
    void TearDown() override
    {
        // The sync is stopped while the test's handler is still installed, and only then is the
        // earlier handler put back.
        sync.stop();
        qInstallMessageHandler(previousHandler);
    }

    static HostdProjectRoles roster(const QString& research)
    {
        HostdProjectRoles made;
        made.roles.insert("research", research);
        made.updatedAt = QMap<QString, double> {{"research", 10}};
        made.agyOnly = false;
        return made;
    }
    // Only the target of the route is used, and it does not depend on the roster, so an empty one
    // is enough to find a project's requests.
    static QString target(const QUuid& project) { return HostdRoutes::setProjectRoles(project, {}).target(); }
    int puts(const QUuid& project) const { return int(daemon.requestsFor(target(project)).size()); }
    Json lastBody(const QUuid& project) const
    {
        const auto sent = daemon.requestsFor(target(project));
        return sent.empty() ? Json() : parseJson(sent.back().request.body);
    }
    // Every request sent before now has been answered.
    void settle()
    {
        QFuture<HostdInfo> probe = client->info();
        ASSERT_TRUE(waitUntil([&] { return probe.isFinished(); }));
        // Lets handlers still queued in the event loop run, so that the checks after settle see
        // their effect.
        QCoreApplication::processEvents();
    }
    qsizetype logged(const QString& text) const
    {
        return std::count_if(rosterWarnings().begin(), rosterWarnings().end(),
                             [&](const QString& line) { return line.contains(text); });
    }

    QtMessageHandler previousHandler = nullptr;
    FakeHostDaemon daemon;
    std::shared_ptr<HostdHttpClient> client = std::make_shared<HostdHttpClient>(daemon.address(), "t");
    QUuid first = QUuid::createUuid();
    QUuid second = QUuid::createUuid();
    QMap<QUuid, HostdProjectRoles> rosters;
    std::shared_ptr<RosterChanges> changes = std::make_shared<RosterChanges>();
    RosterClock clock;
    // Declared last because it is built from the client, the map and the change notifier, and
    // therefore destroyed first. The lambda reads the map anew on each call, so an edit is visible
    // to the sync at once, but is sent only after a signal or a push.
    RemoteRosterSync sync {client, [this] { return rosters; }, changes};
};

} // namespace

TEST_F(RemoteRosterSyncTest, StartingSendsEveryProjectAndAChangeThatChangesNoRosterSendsNothing)
{
    sync.push();
    settle();
    EXPECT_EQ(daemon.received().size(), 1u) << "only the probe: nothing before start";
    sync.start();
    // A second start must be harmless: each project is still sent once.
    sync.start();
    ASSERT_TRUE(waitUntil([&] { return puts(first) == 1 && puts(second) == 1; }));
    EXPECT_EQ(daemon.requestsFor(target(first)).front().request.method, "PUT");
    EXPECT_EQ(lastBody(first), rosters[first].toJson());
    EXPECT_EQ(sync.pushed().value(second), rosters[second]);

    // The signal comes without any edit to the map. When the 300 ms are over, both rosters equal
    // what pushed() holds, and so neither is sent.
    Q_EMIT changes->changed(); // a font, say
    clock.advance(300);
    settle();
    EXPECT_EQ(puts(first), 1);
    EXPECT_EQ(puts(second), 1);
}

TEST_F(RemoteRosterSyncTest, TwoEditsWithinTheQuietTimeSendOneRequestWithTheFinalRoster)
{
    sync.start();
    ASSERT_TRUE(waitUntil([&] { return puts(first) == 1; }));
    rosters[first] = roster("gemini/a");
    Q_EMIT changes->changed();
    // The first edit at 0 would be due at 300. The second at 200 moves this to 500, so nothing is
    // sent at 499, and one request with the last roster goes out a millisecond later.
    clock.advance(200);
    rosters[first] = roster("gemini/b");
    Q_EMIT changes->changed();
    clock.advance(299);
    settle();
    EXPECT_EQ(puts(first), 1) << "the second edit restarted the wait";
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return puts(first) == 2; }));
    EXPECT_EQ(lastBody(first), roster("gemini/b").toJson());
    settle();
    EXPECT_EQ(puts(first), 2);
    EXPECT_EQ(puts(second), 1);
}

TEST_F(RemoteRosterSyncTest, AFailureIsLoggedAndTheNextChangeSendsItAgain)
{
    // The two answers are used in turn: the first request fails with 500 and the next one gets
    // 200.
    daemon.answer(target(first), {{500, R"({"error": {"code": "internal", "message": "disk full"}})"}, {200, {}}});
    sync.start();
    const QString line = "RemoteRosterSync: could not send the roster of " + uuidText(first) + ": ";
    ASSERT_TRUE(waitUntil([&] { return logged(line) == 1; }));
    // A roster counts as pushed only after a success. The failed one stays out of the record, so
    // the next change finds it unsent even though the map was not edited, while the second project
    // is left alone.
    EXPECT_FALSE(sync.pushed().contains(first));
    EXPECT_TRUE(sync.pushed().contains(second));
    EXPECT_EQ(logged("RemoteRosterSync"), 1);

    Q_EMIT changes->changed();
    clock.advance(300);
    ASSERT_TRUE(waitUntil([&] { return puts(first) == 2; }));
    settle();
    EXPECT_EQ(puts(second), 1);
    EXPECT_EQ(sync.pushed().value(first), rosters[first]);
    EXPECT_EQ(logged("RemoteRosterSync"), 1);
}

TEST_F(RemoteRosterSyncTest, ASupersededPushLogsNothingAndKeepsTheNewerRoster)
{
    daemon.answer(target(first), {{500, {}}, {200, {}}});
    daemon.hold(target(first));
    sync.start();
    ASSERT_TRUE(waitUntil([&] { return puts(first) == 1; }));
    rosters[first] = roster("gemini/b");
    // A direct push does not wait for the quiet time, so it overtakes the first request, whose
    // reply is still held.
    sync.push();
    ASSERT_TRUE(waitUntil([&] { return puts(first) == 2; }));
    // The 500 belongs to the roster that has been replaced by now. It must not be logged, nor
    // disturb the record of the newer one.
    daemon.release(target(first));
    settle();
    settle();
    EXPECT_EQ(logged("RemoteRosterSync"), 0);
    EXPECT_EQ(sync.pushed().value(first), roster("gemini/b"));
}

TEST_F(RemoteRosterSyncTest, TheDaemonsReplyIsMergedAndAStoppedSyncDoesNothing)
{
    const QString rolesKey = "projectThreadRoles." + uuidText(first);
    // The standard Defaults are shared beyond this test, so the key is removed first: a value
    // found later can only come from the daemon's reply.
    Defaults::standard().remove(rolesKey);
    // The reply carries a role with a far later stamp than the 10 of the local roster, and the
    // daemon's role ends up in the settings.
    daemon.answer(target(first), {{200, R"({"roles": {"research": "gemini/host"}, "profiles": {},
                                            "updatedAt": {"research": 9999999999}})"}});
    sync.start();
    ASSERT_TRUE(waitUntil([&] { return Defaults::standard().value(rolesKey).toMap().value("research") == "gemini/host"; }));

    // After stop, neither a signal with its wait run out nor a direct push may send the edited
    // roster.
    sync.stop();
    rosters[second] = roster("gemini/c");
    Q_EMIT changes->changed();
    clock.advance(300);
    sync.push();
    settle();
    EXPECT_EQ(puts(second), 1);
    Defaults::standard().remove(rolesKey);
    Defaults::standard().remove("remoteRoster.updatedAt." + uuidText(first));
}
