// A host's binding from start() to stop(): one subscription and one first
// refresh however often it starts, nothing done after it stopped, and the
// host's projects marked as its connection goes.

#include "tests/app/Registry/HostBindingFixture.h"

#include "core/Host/HostdProjectRecord.h"

#include <QSignalSpy>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Runs a second binding, `fresh`, against the fixture's fake daemon, so that each test decides
// itself when it starts and stops. SetUp prepares the binding and gives the daemon plain
// successful answers. A test then replaces an answer, or holds a route to keep a request in
// flight, before it calls start(). What happened is read from the daemon's request counts and from
// the RemoteSessionLoading state kept per project id.
class RemoteBindingLifecycle : public HostBindingFixture {
protected:
    void SetUp() override
    {
        HostBindingFixture::SetUp();
        prepare(fresh);
        host->daemon.capabilities(QStringList {});
        // With an empty object for the registration and an empty list of sessions, the first
        // refresh can finish in tests that set up nothing else.
        host->daemon.answer(registerTarget(project), {{200, "{}"}});
        host->daemon.answer(sessionsTarget(project), {{200, "[]"}});
    }
    void TearDown() override
    {
        // `fresh` is a member and so outlives TearDown; it is stopped before the base fixture
        // takes its own things down. Some tests have stopped it already and one never starts it,
        // so stop() has to bear both.
        fresh.stop();
        HostBindingFixture::TearDown();
    }

    static QString registerTarget(const Project& of)
    {
        // Only the path is wanted, so an empty request body is enough to build the route.
        return HostdRoutes::registerProject(of.id, HostdProjectRegisterRequest {}).target();
    }
    // Every request sent before now has reached the daemon.
    void settleRequests()
    {
        // The probe goes through the same client after the requests in question, and its answer
        // marks the point where they count as arrived. Checks that a count stayed at zero need
        // this, as they would otherwise pass simply by looking too early.
        QFuture<HostdInfo> probe = host->client->info();
        ASSERT_TRUE(waitUntil([&] { return probe.isFinished(); }));
    }
    void push(const QString& name, const QByteArray& data)
    {
        host->daemon.pushEvents(FakeHostDaemon::eventFrame(std::nullopt, name, data));
    }
    QByteArray threadsData() const
    {
        return QByteArray::fromStdString(R"({"harness":")" + uuidText(project.id).toStdString() + "\"}");
    }

    RemoteSessionBinding fresh;
};

} // namespace

TEST_F(RemoteBindingLifecycle, StartingTwiceSubscribesOnceAndRefreshesOnce)
{
    HarnessSession& mirror = hostMirror();
    // This second mirror is left out of the list answered below, so the refresh may close it or
    // delete it. The QPointer turns null on deletion, which lets the last check accept either
    // outcome.
    const QPointer<HarnessSession> gone(&hostMirror());
    host->daemon.answer(sessionsTarget(project), {{200, QByteArray::fromStdString("[" + listed(mirror.id).dump() + "]")}});
    fresh.start();
    fresh.start();
    ASSERT_TRUE(waitUntil([&] { return RemoteSessionLoading::state(project.id).knowsList; }));
    EXPECT_EQ(requests(registerTarget(project)), 1) << "one first refresh";
    EXPECT_EQ(host->lastBody(registerTarget(project)),
              Json::parse(R"({"path": "/srv/app", "name": "server app", "origin": "project"})"));

    // Each event once: the threads event reads the list once more before the close applies.
    push("harness.threads", threadsData());
    push("session.closed", conversationData(mirror));
    ASSERT_TRUE(waitUntil([&] { return mirror.isClosed; }));
    // One read belongs to the first refresh and one to the threads event. The wait above is for
    // the close, which applies after that read, so the count is final here.
    EXPECT_EQ(requests(sessionsTarget(project)), 2);

    // One state observer: one notification per conversation and change.
    HarnessSession& other = hostMirror();
    QSignalSpy notified(&other, &HarnessSession::changed);
    ASSERT_TRUE(host->events.drop());
    ASSERT_TRUE(waitUntil([&] { return notified.count() >= 1; }));
    // The wait ends at the first notification. Running the event loop once more gives a second
    // observer's notification the chance to show up in the count.
    QCoreApplication::processEvents();
    EXPECT_EQ(notified.count(), 1);
    EXPECT_TRUE(gone.isNull() || gone->isClosed) << "the list did not hold it";
}

TEST_F(RemoteBindingLifecycle, StartMarksTheProjectsLoadingAndStopMarksThemDisconnected)
{
    RemoteSessionLoading& loading = RemoteSessionLoading::state(project.id);
    // Both values are filled in by hand so that the two halves of the test can differ: stop() has
    // to leave them, start() has to clear them.
    loading.knowsList = true;
    loading.setTranscript(QUuid::createUuid(), {});
    fresh.stop();
    EXPECT_EQ(loading.list(), RemoteSessionLoading::Phase::failed("Host disconnected")) << "even never started";
    EXPECT_TRUE(loading.knowsList) << "a stop leaves what was known";
    EXPECT_EQ(loading.transcripts().size(), 1);

    // While the registration is held the first refresh cannot finish, so the loading phase can be
    // looked at before it turns to ready.
    host->daemon.hold(registerTarget(project));
    fresh.start();
    EXPECT_EQ(loading.list().kind, RemoteSessionLoading::Phase::Kind::loading);
    EXPECT_FALSE(loading.knowsList);
    EXPECT_TRUE(loading.transcripts().isEmpty());
    host->daemon.release(registerTarget(project));
    ASSERT_TRUE(waitUntil([&] { return loading.knowsList; }));
    EXPECT_EQ(loading.list().kind, RemoteSessionLoading::Phase::Kind::ready);
}

TEST_F(RemoteBindingLifecycle, AfterStopNoEventAppliesAndALateCapabilityReadChangesNothing)
{
    host->daemon.hold(QStringLiteral("/host/info"));
    fresh.start();
    // The capability read must have reached the daemon before the stop; otherwise there would be
    // no late answer to ignore.
    ASSERT_TRUE(waitUntil([&] { return requests(QStringLiteral("/host/info")) == 1; }));
    QFuture<RemoteSessionBinding::CapabilityState> waiting = fresh.readCapabilities(false);
    fresh.stop();
    // Nothing runs the event loop between stop() and this check, so stop() itself has to finish
    // the waiting future.
    ASSERT_TRUE(waiting.isFinished()) << "whoever waited learns at once that nothing is known";
    EXPECT_EQ(waiting.result().kind, RemoteSessionBinding::CapabilityState::Kind::unknown);
    host->daemon.release(QStringLiteral("/host/info"));
    settleRequests();
    EXPECT_EQ(fresh.capabilities().kind, RemoteSessionBinding::CapabilityState::Kind::unknown);
    EXPECT_FALSE(fresh.serverInfo.has_value());

    push("harness.threads", threadsData());
    settleRequests();
    // Neither route was asked: the registration had not gone out while the capability read was
    // held, and the pushed threads event caused no list read.
    EXPECT_EQ(requests(sessionsTarget(project)), 0);
    EXPECT_EQ(requests(registerTarget(project)), 0) << "the first refresh gave up too";
    EXPECT_EQ(RemoteSessionLoading::state(project.id).list(), RemoteSessionLoading::Phase::failed("Host disconnected"));
}

TEST_F(RemoteBindingLifecycle, TheStreamOpeningRemovesOfflineRowsAndReadsCapabilities)
{
    fresh.start();
    ASSERT_TRUE(waitUntil([&] { return RemoteSessionLoading::state(project.id).knowsList; }));
    EXPECT_EQ(fresh.capabilities().kind, RemoteSessionBinding::CapabilityState::Kind::known);
    HarnessSession& mirror = hostMirror();
    ASSERT_TRUE(host->events.drop());
    // The offline note is put in by hand next to an ordinary message, so the test can tell
    // removing the note from clearing the whole conversation.
    mirror.setItems({HarnessSession::remoteOfflineNote(), HarnessItem("u1", HarnessItem::Kind::user, "hi")});
    QCoreApplication::processEvents();
    EXPECT_EQ(mirror.items().size(), 2u) << "reconnecting removes nothing";
    ASSERT_TRUE(host->events.open());
    ASSERT_TRUE(waitUntil([&] { return mirror.items().size() == 1; }));
    EXPECT_EQ(mirror.items().front().id(), "u1");
    // One read came from start() and the second from the stream opening again.
    ASSERT_TRUE(waitUntil([&] { return requests(QStringLiteral("/host/info")) == 2; })) << "read again on open";
}

TEST_F(RemoteBindingLifecycle, AnnouncingSendsNothingForOtherProjectsOrAStoppedBinding)
{
    Project local = localProject();
    Project elsewhere = serverProject(QStringLiteral("h2"));
    // The flag is set directly instead of calling start(), whose first refresh would register the
    // project and spoil the zero counts below. The first two calls test foreign projects on an
    // active binding, the third the binding's own project on an inactive one.
    fresh.active = true;
    fresh.announce(local);
    fresh.announce(elsewhere);
    fresh.active = false;
    fresh.announce(project);
    settleRequests();
    EXPECT_TRUE(host->daemon.requestsFor(registerTarget(local)).empty());
    EXPECT_TRUE(host->daemon.requestsFor(registerTarget(elsewhere)).empty());
    EXPECT_EQ(requests(registerTarget(project)), 0);
    EXPECT_EQ(RemoteSessionLoading::state(local.id).list().kind, RemoteSessionLoading::Phase::Kind::loading)
        << "untouched since it was made";
}

TEST_F(RemoteBindingLifecycle, AFailedAnnouncementShowsOnTheList)
{
    // Replaces the successful answer from SetUp, so the registration made by the first refresh is
    // what fails.
    host->daemon.answer(registerTarget(project), {{500, R"({"error": {"code": "internal", "message": "disk full"}})"}});
    fresh.start();
    ASSERT_TRUE(waitUntil([&] {
        return RemoteSessionLoading::state(project.id).list().kind == RemoteSessionLoading::Phase::Kind::failed;
    }));
    EXPECT_FALSE(RemoteSessionLoading::state(project.id).list().message.isEmpty());
}
