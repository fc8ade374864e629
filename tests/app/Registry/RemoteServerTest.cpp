// What a host's binding keeps of the daemon's description of its server,
// and phone requests about the host's conversations, forwarded to the fake
// daemon or refused with the phone API's answers.

#include "tests/app/Registry/HostBindingFixture.h"

#include "core/Host/HostdProjectRecord.h"
#include "core/Host/HostdQuery.h"

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

using Kind = RemoteSessionBinding::CapabilityState::Kind;

// Splices both arguments into the JSON as they are. The name lands between quotes without
// escaping, so it must hold no quote or backslash; the capabilities must be a complete JSON value,
// such as a list with its brackets.
QByteArray infoReply(const char* displayName, const char* capabilities)
{
    return QByteArray(R"({"host": {"id": "box", "displayName": ")") + displayName
        + R"(", "os": "Linux", "architecture": "x86_64", "home": "/home/dev", "projectsRoot": "/data/work"},
           "epoch": "e1", "seq": 7, "capabilities": )"
        + capabilities + "}";
}

// Adds a second binding, fresh, that each test starts and stops itself, next to the fixture's own
// binding, which the phone requests go through.
class RemoteServer : public HostBindingFixture {
protected:
    void SetUp() override
    {
        HostBindingFixture::SetUp();
        prepare(fresh);
        // The answers for registering, listing and the archive are in place before a test starts
        // fresh, since its first reads follow from the start.
        host->daemon.answer(HostdRoutes::registerProject(project.id, HostdProjectRegisterRequest {}).target(),
                            {{200, "{}"}});
        host->daemon.answer(sessionsTarget(project), {{200, "[]"}});
        host->daemon.answer(archiveTarget(), {{200, "[]"}});
    }
    void TearDown() override
    {
        // The binding is stopped first, while the fixture it was prepared with is still up.
        fresh.stop();
        HostBindingFixture::TearDown();
    }

    QString archiveTarget() const { return "/projects/" + uuidText(project.id) + "/sessions/archive"; }
    // Every request sent before now has reached the daemon.
    void settleRequests()
    {
        // The probe is sent last, so its answer shows that the earlier requests got through. It is
        // itself a read of /host/info and raises that route's count by one.
        QFuture<HostdInfo> probe = host->client->info();
        ASSERT_TRUE(waitUntil([&] { return probe.isFinished(); }));
    }
    // Dropping and reopening the event stream makes a started binding read the server's
    // description again.
    void reconnect()
    {
        ASSERT_TRUE(host->events.drop());
        ASSERT_TRUE(host->events.open());
    }
    // Waits with EXPECT because ASSERT needs a function that returns nothing. After a timeout the
    // failure is recorded, but result() still blocks until the future finishes.
    template <typename T>
    static T settled(QFuture<T> future)
    {
        EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }));
        return future.result();
    }
    // Builds the target through HostdRoute, so that path and query are written the way the route
    // type writes them and the fake daemon's key matches the request.
    QString phoneTarget(const QString& path) const
    {
        HostdRoute route;
        route.path = "/phone/" + path;
        route.query = {{"project", uuidText(project.id)}};
        return route.target();
    }
    QFuture<PhoneResponse> askPhone(const QString& method, const QString& path)
    {
        return binding.phoneControl(PhoneRequest {method, path, Json::object()}, project.id, std::nullopt);
    }

    RemoteSessionBinding fresh;
};

} // namespace

TEST_F(RemoteServer, TheBindingKeepsTheServerOfItsLastReadAndAFailedReadClearsIt)
{
    // One answer for the start and one for each of the two reconnects, in this order. The second
    // repeats "x" and turns the names round, which must still compare equal to the first.
    host->daemon.answer("/host/info", {{200, infoReply("Build box", R"(["session-archive", "x"])")},
                                       {200, infoReply("Renamed box", R"(["x", "session-archive", "x"])")},
                                       {503, {}}});
    fresh.start();
    ASSERT_TRUE(waitUntil([&] { return requests(archiveTarget()) == 1; })) << "the first list read brings the archive";
    ASSERT_TRUE(fresh.serverInfo);
    EXPECT_EQ(fresh.serverInfo->displayName, "Build box");
    EXPECT_EQ(fresh.serverInfo->projectsRoot, "/data/work");
    const RemoteSessionBinding::CapabilityState first = fresh.capabilities();

    reconnect();
    ASSERT_TRUE(waitUntil([&] { return fresh.serverInfo && fresh.serverInfo->displayName == "Renamed box"; }));
    EXPECT_EQ(fresh.capabilities(), first) << "the same names in another order";
    // A count that must not grow proves nothing while a request may still be on its way, so the
    // requests are settled first.
    settleRequests();
    EXPECT_EQ(requests(archiveTarget()), 1) << "an equal answer reloads no archive";

    reconnect();
    // The third request is counted before its failure has been handled, so the wait also asks for
    // the description to be gone.
    ASSERT_TRUE(waitUntil([&] { return requests("/host/info") >= 3 && !fresh.serverInfo; }));
    EXPECT_EQ(fresh.capabilities().kind, Kind::unknown);
}

TEST_F(RemoteServer, AStoppedBindingReadsOnlyWhenInactiveReadsAreAllowed)
{
    host->daemon.capabilities(QStringList {"x"});
    fresh.start();
    ASSERT_TRUE(waitUntil([&] { return fresh.capabilities().kind == Kind::known; }));
    fresh.stop();
    settleRequests();
    // Taken after settling, so the probe inside that call is already counted. The next probe
    // brings the count to before + 1, which leaves no room for a read by the stopped binding.
    const int before = requests("/host/info");
    EXPECT_EQ(settled(fresh.readCapabilities(false)).kind, Kind::unknown);
    settleRequests();
    EXPECT_EQ(requests("/host/info"), before + 1) << "only the probe";
    EXPECT_EQ(settled(fresh.readCapabilities(true)).kind, Kind::known);
}

TEST_F(RemoteServer, TwoCallersWhileNothingIsKnownShareOneRead)
{
    host->daemon.capabilities(QStringList {"x"});
    // Holding the answer keeps the first read open while the second caller asks; otherwise the
    // second could be served from a result already known.
    host->daemon.hold("/host/info");
    QFuture<RemoteSessionBinding::CapabilityState> first = binding.readCapabilities(false);
    QFuture<RemoteSessionBinding::CapabilityState> second = binding.readCapabilities(false);
    ASSERT_TRUE(waitUntil([&] { return requests("/host/info") == 1; }));
    host->daemon.release("/host/info");
    EXPECT_EQ(settled(first).kind, Kind::known);
    EXPECT_EQ(settled(second).kind, Kind::known);
    EXPECT_EQ(requests("/host/info"), 1);
    EXPECT_TRUE(binding.serverInfo);
}

TEST_F(RemoteServer, AHostWithoutPhoneControlIsRefusedWithoutARequest)
{
    // Two cases: a daemon that names no capabilities at all, and one whose list lacks those for
    // the phone. Each pass takes a new binding, so nothing learnt in the first reaches the second.
    for (const std::optional<QStringList>& names : {std::optional<QStringList>(), std::optional(QStringList {"x"})}) {
        RemoteSessionBinding asking;
        prepare(asking);
        host->daemon.capabilities(names);
        const PhoneResponse answer = settled(
            asking.phoneControl(PhoneRequest {"POST", "harness/model", Json::object()}, project.id, std::nullopt));
        EXPECT_EQ(answer.status, 501);
        EXPECT_EQ(answer.reason, "Not Implemented");
        EXPECT_EQ(answer.payload, Json::parse(R"({"error": "Not available on the server", "macOnly": true})"));
    }
    // Asking for the capabilities is allowed; the phone request itself must never have been
    // forwarded.
    for (const QString& route : host->routes())
        EXPECT_EQ(route, "GET /host/info");
}

TEST_F(RemoteServer, AFailedPhoneRequestAnswers502WithTheError)
{
    host->daemon.capabilities(QStringList {"phone-brain-models"});
    host->daemon.answer(phoneTarget("harness/model"), {{200, {}, true}});
    const PhoneResponse answer = settled(askPhone("POST", "harness/model"));
    EXPECT_EQ(answer.status, 502);
    EXPECT_EQ(answer.reason, "Bad Request");
    ASSERT_TRUE(answer.payload.contains("error"));
    EXPECT_FALSE(answer.payload["error"].get<std::string>().empty());
    // A failed post does not refresh the project's list of conversations.
    EXPECT_EQ(requests(sessionsTarget(project)), 0);
}

TEST_F(RemoteServer, AnAcceptedPostRefreshesTheProjectBeforeTheAnswer)
{
    host->daemon.capabilities(QStringList {"phone-brain-models"});
    host->daemon.answer(phoneTarget("harness/model"), {{200, R"({"ok": true})"}});
    const QUuid conversation = QUuid::createUuid();
    host->daemon.answer(sessionsTarget(project),
                        {{200, QByteArray::fromStdString("[" + listed(conversation, R"("engine":"claude")").dump() + "]")}});
    // With the list held, the post can be answered while the refresh that follows it cannot
    // finish, which makes the order of the two visible.
    host->daemon.hold(sessionsTarget(project));
    QFuture<PhoneResponse> answer = askPhone("POST", "harness/model");
    ASSERT_TRUE(waitUntil([&] { return requests(sessionsTarget(project)) == 1; }));
    // Gives an answer that came too early the chance to be delivered before the check that it has
    // not.
    QCoreApplication::processEvents();
    EXPECT_FALSE(answer.isFinished()) << "the answer waits for the list";
    host->daemon.release(sessionsTarget(project));
    const PhoneResponse answered = settled(answer);
    EXPECT_EQ(answered.status, 200);
    EXPECT_EQ(answered.payload, Json::parse(R"({"ok": true})"));
    EXPECT_NE(HarnessSession::thread(conversation, project.id), nullptr) << "the list was reconciled first";
}

TEST_F(RemoteServer, AGetOrAnAnswerOtherThan200ReturnsAtOnce)
{
    // The two ways round the refresh: a GET answered with 200, and a POST answered with 409. Both
    // pass the daemon's status and payload on unchanged.
    host->daemon.capabilities(QStringList {"phone-brain-models"});
    host->daemon.answer(phoneTarget("harness/options"), {{200, R"({"models": []})"}});
    host->daemon.answer(phoneTarget("harness/model"), {{409, R"({"error": "busy"})"}});
    const PhoneResponse read = settled(askPhone("GET", "harness/options"));
    EXPECT_EQ(read.status, 200);
    EXPECT_EQ(read.payload, Json::parse(R"({"models": []})"));
    const PhoneResponse refused = settled(askPhone("POST", "harness/model"));
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(refused.payload, Json::parse(R"({"error": "busy"})"));
    settleRequests();
    EXPECT_EQ(requests(sessionsTarget(project)), 0);
}
