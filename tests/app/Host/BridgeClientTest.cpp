// The reverse bridge against a daemon on real loopback sockets: the
// websocket it opens, how it keeps and restores it (waits recorded, not
// slept), how each request frame is answered, and the addresses and files
// its replies carry.

#include "app/Agent/BrowserBridge.h"
#include "app/Host/BridgeClient.h"
#include "app/Host/PortForwardTable.h"
#include "core/Design/WorkDesignCatalog.h"
#include "tests/support/FakeHostDaemon.h"
#include "tests/support/FakeRemoteHost.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <limits>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

using BridgePhase = BridgeClient::Phase;
using Wait = BridgeClient::Wait;

// A forward that is nothing but a pair of port numbers; it opens no socket. Closing it finishes at
// once, so code that waits for the close carries on without delay.
class TestForward : public HostPortForward {
public:
    TestForward(int remote, int local)
        : m_remote(remote)
        , m_local(local)
    {
    }
    int remotePort() const override { return m_remote; }
    int localPort() const override { return m_local; }
    QFuture<void> close() override
    {
        closed = true;
        return QtFuture::makeReadyFuture();
    }
    bool closed = false;

private:
    int m_remote;
    int m_local;
};

// A server whose port N is forwarded to local port N + 40000.
std::shared_ptr<FakeRemoteHost> forwardingHost(const QString& id = QStringLiteral("box"))
{
    auto host = std::make_shared<FakeRemoteHost>(id, QDir::tempPath());
    // The future is already finished, so a forward is usable as soon as it is asked for, and the
    // wanted local port is ignored. Remote 3000 becomes local 43000; a remote port above 25535
    // would give a number that is no valid port.
    host->onForwardPort = [](int port, std::optional<int>) {
        return QtFuture::makeReadyFuture(std::shared_ptr<HostPortForward>(std::make_shared<TestForward>(port, port + 40000)));
    };
    // Tables are looked up by host id, and the tests reuse "box". Without this, forwards opened by
    // an earlier test would still be in the table and would upset the count of calls.
    PortForwardTable::forget(id);
    return host;
}

QByteArray frame(const char* json)
{
    return QByteArray(json);
}

// Parsed by the library: the replies near the 64 MB limit would take seconds
// in the unoptimised test code.
Json parsed(const QByteArray& bytes)
{
    return parseJson(bytes);
}

// A bridge to the fake daemon that records its states and waits. Back-off
// waits end at once; other waits are kept for the test to end.
struct BridgeUnderTest {
    BridgeUnderTest(FakeHostDaemon& daemon, std::shared_ptr<ProjectHost> live = {}, BridgeClient::Handler handler = {})
        : client(daemon.bridgeAddress(), QStringLiteral("tok"), QStringLiteral("box"),
                 [live](const QString&) { return live; }, std::move(handler))
    {
        client.onStateChange = [this](const BridgeClient::State& state) { states.push_back(state); };
        // The wait is noted before it is routed, so waits lists what was asked for, whether or not
        // it has ended. A back-off resumes from the event loop rather than inside this call, and
        // is dropped if its context is destroyed first.
        client.setWaiter([this](Wait wait, double seconds, QObject* context, std::function<void()> resume) {
            waits.push_back({wait, seconds});
            if (wait == Wait::backoff)
                QTimer::singleShot(0, context, std::move(resume));
            else
                held.push_back({wait, seconds, QPointer<QObject>(context), std::move(resume)});
        });
    }
    // Gives the lengths in the order they were asked for, including waits that have ended or whose
    // owner is gone. Tests use its size to see how far the client has come.
    std::vector<double> waitsOf(Wait kind) const
    {
        std::vector<double> out;
        for (const auto& [wait, seconds] : waits)
            if (wait == kind)
                out.push_back(seconds);
        return out;
    }
    // Ends the last kept wait of the kind whose owner still lives.
    bool fire(Wait kind)
    {
        // Goes from the newest wait to the oldest, since older entries of the same kind may belong
        // to a connection that was replaced. False means that no wait of this kind has a living
        // owner.
        for (auto it = held.rbegin(); it != held.rend(); ++it)
            if (it->wait == kind && it->context) {
                // The callback is taken out and its entry erased before it runs, because resuming
                // may ask for a new wait. That would append to held and make the iterator invalid.
                auto resume = std::move(it->resume);
                // The base of a reverse iterator points one place past its element, so the step
                // forward comes first to make erase hit the matched entry and not its neighbour.
                held.erase(std::next(it).base());
                resume();
                return true;
            }
        return false;
    }
    struct Held {
        Wait wait;
        double seconds;
        // Turns null when the owner is destroyed, which is how fire tells a cancelled wait from
        // one that can still end.
        QPointer<QObject> context;
        std::function<void()> resume;
    };
    BridgeClient client;
    std::vector<BridgeClient::State> states;
    std::vector<std::pair<Wait, double>> waits;
    std::vector<Held> held;
};

TEST(BridgeClient, RequestIsTheBridgeRouteWithTheToken)
{
    // The scheme follows the base address, http to ws and https to wss. Host and port are kept,
    // while the base's own path and query give way to the bridge route.
    const struct {
        const char* base;
        const char* url;
    } rows[] = {{"http://127.0.0.1:5/x?y", "ws://127.0.0.1:5/bridge"}, {"https://h/p?q", "wss://h/bridge"}};
    for (const auto& row : rows) {
        const BridgeClient client(QUrl(QString::fromLatin1(row.base)), QStringLiteral("tok"), QStringLiteral("box"));
        const QNetworkRequest request = client.makeRequest();
        EXPECT_EQ(request.url().toString(), QString::fromLatin1(row.url)) << row.base;
        EXPECT_EQ(request.rawHeader("Authorization"), QByteArray("Bearer tok"));
    }
}

TEST(BridgeClient, OpensOnItsFirstPongAndCarriesTheToken)
{
    FakeHostDaemon daemon;
    BridgeUnderTest bridge(daemon);
    bridge.client.start();
    // The repeated start must change nothing: a single opening is expected below.
    bridge.client.start();
    ASSERT_TRUE(waitUntil([&] { return bridge.client.state().phase == BridgePhase::open; }));
    ASSERT_EQ(daemon.bridgeOpenings.size(), 1u);
    EXPECT_EQ(daemon.bridgeOpenings[0].path, QStringLiteral("/bridge"));
    EXPECT_EQ(daemon.bridgeOpenings[0].authorization, QByteArray("Bearer tok"));
    // The pong that opens the bridge is allowed 60 s. Once it arrives, the client waits 20 s
    // before its next ping.
    EXPECT_EQ(bridge.waitsOf(Wait::pong), std::vector<double>({60}));
    EXPECT_EQ(bridge.waitsOf(Wait::ping), std::vector<double>({20}));
    // A ping that gets its pong keeps the bridge open; the next pong waits 20 s.
    ASSERT_TRUE(bridge.fire(Wait::ping));
    // A second ping wait can be asked for only after the pong to the ping just sent, so it shows
    // that the cycle went round once.
    ASSERT_TRUE(waitUntil([&] { return bridge.waitsOf(Wait::ping).size() == 2; }));
    EXPECT_EQ(bridge.waitsOf(Wait::pong), std::vector<double>({60, 20}));
    EXPECT_EQ(bridge.client.state().phase, BridgePhase::open);
}

// Accepting the socket is not enough to count as open: without a pong the attempt fails and the
// attempt number keeps rising.
TEST(BridgeClient, DaemonThatNeverPongsFailsEveryOpenWithGrowingWaits)
{
    FakeHostDaemon daemon;
    daemon.silentBridge = true;
    BridgeUnderTest bridge(daemon);
    bridge.client.start();
    for (size_t open = 1; open <= 6; ++open) {
        ASSERT_TRUE(waitUntil([&] { return daemon.bridgeOpenings.size() == open; }));
        // Ending this wait by hand plays the part of the time limit running out. The next attempt
        // cannot fail until its own pong wait is ended, which keeps the count of openings exact in
        // each round.
        ASSERT_TRUE(bridge.fire(Wait::pong));
        ASSERT_TRUE(waitUntil([&] { return bridge.waitsOf(Wait::backoff).size() == open; }));
        EXPECT_EQ(bridge.client.state(), (BridgeClient::State {BridgePhase::reconnecting, int(open)}));
    }
    bridge.client.stop();
    // The wait doubles from one second and is capped at 15: after 8 comes 15 instead of 16, and it
    // stays there.
    EXPECT_EQ(bridge.waitsOf(Wait::backoff), std::vector<double>({1, 2, 4, 8, 15, 15}));
    EXPECT_EQ(bridge.states.front(), (BridgeClient::State {BridgePhase::connecting, 0}));
    EXPECT_EQ(bridge.client.state().phase, BridgePhase::idle);
}

TEST(BridgeClient, DropAfterOpenRetriesAfterOneSecond)
{
    FakeHostDaemon daemon;
    BridgeUnderTest bridge(daemon);
    bridge.client.start();
    ASSERT_TRUE(waitUntil([&] { return bridge.client.state().phase == BridgePhase::open; }));
    daemon.dropBridges();
    ASSERT_TRUE(waitUntil([&] { return daemon.bridgeOpenings.size() == 2; }));
    EXPECT_EQ(bridge.waitsOf(Wait::backoff), std::vector<double>({1}));
    // Back-off waits end at once here, so the reconnecting state may be over before the test
    // looks. It is searched for in the recorded history instead of being read from the client.
    EXPECT_TRUE(std::find(bridge.states.begin(), bridge.states.end(),
                          BridgeClient::State {BridgePhase::reconnecting, 1}) != bridge.states.end());
    ASSERT_TRUE(waitUntil([&] { return bridge.client.state().phase == BridgePhase::open; }));
}

TEST(BridgeClient, StopDuringAnOpenClosesTheNewSocketAndStartsNothing)
{
    FakeHostDaemon daemon;
    daemon.silentBridge = true;
    BridgeUnderTest bridge(daemon);
    bridge.client.start();
    // The daemon has seen the connection but sends no pong, so the client is still in the middle
    // of opening when stop is called.
    ASSERT_TRUE(waitUntil([&] { return daemon.bridgeOpenings.size() == 1; }));
    bridge.client.stop();
    // A close code at the daemon proves that the half-made connection was closed and not just
    // forgotten. Stopping is no failure either, so no back-off may follow.
    ASSERT_TRUE(waitUntil([&] { return daemon.bridgeCloseCodes.size() == 1; }));
    EXPECT_TRUE(bridge.waitsOf(Wait::backoff).empty());
    EXPECT_EQ(bridge.client.state().phase, BridgePhase::idle);
    // No pong wait with a living owner may remain, or its end could start a reconnect on a stopped
    // client.
    EXPECT_FALSE(bridge.fire(Wait::pong));
}

TEST(BridgeClient, AHalfOpenBridgeWhosePongsStopReconnects)
{
    FakeHostDaemon daemon;
    daemon.silentBridge = true;
    // One pong is enough to open the bridge; the pings after it on that connection go unanswered.
    daemon.silentBridgePongs = 1;
    BridgeUnderTest bridge(daemon);
    bridge.client.start();
    ASSERT_TRUE(waitUntil([&] { return bridge.client.state().phase == BridgePhase::open; }));
    // The next ping goes unanswered: its pong wait ends the bridge.
    ASSERT_TRUE(bridge.fire(Wait::ping));
    // The second pong wait shows that the ping went out. A late pong alone does not end the
    // bridge, so it must still be open until that wait runs out.
    ASSERT_TRUE(waitUntil([&] { return bridge.waitsOf(Wait::pong).size() == 2; }));
    EXPECT_EQ(bridge.client.state().phase, BridgePhase::open);
    ASSERT_TRUE(bridge.fire(Wait::pong));
    EXPECT_TRUE(waitUntil([&] { return bridge.waitsOf(Wait::backoff).size() == 1; }));
    EXPECT_TRUE(std::find(bridge.states.begin(), bridge.states.end(),
                          BridgeClient::State {BridgePhase::reconnecting, 1}) != bridge.states.end());
    EXPECT_EQ(bridge.waitsOf(Wait::backoff), std::vector<double>({1}));
    // The new connection opens at its own first pong.
    EXPECT_TRUE(waitUntil([&] { return daemon.bridgeOpenings.size() == 2 && bridge.client.state().phase == BridgePhase::open; }));
    bridge.client.stop();
}

TEST(BridgeClient, DestroyingTheBridgeClosesWithGoingAway)
{
    FakeHostDaemon daemon;
    auto bridge = std::make_unique<BridgeUnderTest>(daemon);
    bridge->client.start();
    ASSERT_TRUE(waitUntil([&] { return bridge->client.state().phase == BridgePhase::open; }));
    bridge.reset();
    ASSERT_TRUE(waitUntil([&] { return daemon.bridgeCloseCodes.size() == 1; }));
    // 1001 is the websocket code for an endpoint that is going away. The single opening checked
    // next shows that destruction does not set off a reconnect.
    EXPECT_EQ(daemon.bridgeCloseCodes[0], 1001);
    EXPECT_EQ(daemon.bridgeOpenings.size(), 1u);
}

// A bridge that is open and whose handler records what it is asked.
struct AnsweringBridge {
    // The handler picks its answer by path. "never" and design paths stay pending until the test
    // finishes their promise, "fail" gives a failed future, "echo" returns the body it was given,
    // and other paths get a fixed ok. Without a handler the client receives an empty function.
    explicit AnsweringBridge(std::shared_ptr<ProjectHost> live = {}, bool withHandler = true)
        : bridge(daemon, std::move(live),
                 withHandler ? BridgeClient::Handler([this](const QString& path, const Json& body) -> QFuture<Json> {
                     asked.push_back({path, body});
                     if (path == QLatin1String("never") || path.startsWith(QLatin1String("design/")))
                         return pending.emplace_back(std::make_shared<QPromise<Json>>())->future();
                     if (path == QLatin1String("fail"))
                         return QtFuture::makeExceptionalFuture<Json>(std::make_exception_ptr(HostError::timedOut()));
                     if (path == QLatin1String("echo"))
                         return QtFuture::makeReadyFuture(body);
                     return QtFuture::makeReadyFuture(Json {{"ok", true}});
                 })
                             : BridgeClient::Handler())
    {
        // Started in the body and not earlier, because the handler writes to asked and pending.
        // Those are declared after bridge and exist only once the initialisers are done.
        bridge.client.start();
        opened = waitUntil([&] { return bridge.client.state().phase == BridgePhase::open; });
    }
    // Sends one frame and returns the newest reply after the count has grown, or a null value if
    // none comes in time. It does not match ids, so with another request still open it could
    // return that one's reply.
    Json replyTo(const QByteArray& request, bool binary = false)
    {
        const size_t before = daemon.bridgeReplies.size();
        daemon.sendBridge(request, binary);
        if (!waitUntil([&] { return daemon.bridgeReplies.size() > before; }))
            return {};
        return parsed(daemon.bridgeReplies.back());
    }
    // Declared before bridge because the client needs the daemon's address when it is built; it
    // also outlives the client on destruction.
    FakeHostDaemon daemon;
    BridgeUnderTest bridge;
    bool opened = false;
    std::vector<std::pair<QString, Json>> asked;
    // Holding the promises keeps the requests open: a QPromise destroyed before it is finished
    // cancels its future.
    std::vector<std::shared_ptr<QPromise<Json>>> pending;
};

TEST(BridgeRequests, FramesAreAnsweredByTheTable)
{
    AnsweringBridge bridge;
    ASSERT_TRUE(bridge.opened);
    // Frames that get no reply, then one that does: the replies stay one.
    for (const char* dropped : {R"({"id":1,"path":"tabs"})", R"({"id":"2"})", "not json"})
        bridge.daemon.sendBridge(frame(dropped));
    Json reply = bridge.replyTo(R"({"id":"1","path":"tabs"})");
    // A numeric id, a missing path and text that is not JSON are dropped in silence. They were
    // sent first on the same connection, so a reply to one of them would have been counted here.
    ASSERT_EQ(bridge.daemon.bridgeReplies.size(), 1u);
    EXPECT_EQ(reply, parsed(R"({"id":"1","status":200,"body":{"ok":true}})"));
    ASSERT_EQ(bridge.asked.size(), 1u);
    // A request without a body reaches the handler as an empty object, not as null.
    EXPECT_EQ(bridge.asked[0].second, Json::object());

    // This frame goes out as binary and is answered like a text one. Its stage and tab are copied
    // into the body as _stage and _tab, and the frame's stage replaces the "x" that the body
    // brought along.
    reply = bridge.replyTo(R"({"id":"3","path":"echo","stage":"project:A","tab":"t1","body":{"_stage":"x","a":1}})",
                           true);
    EXPECT_EQ(reply["body"], parsed(R"({"_stage":"project:A","_tab":"t1","a":1})"));
    // An empty stage counts as no stage, so the body gains no _stage key.
    reply = bridge.replyTo(R"({"id":"4","path":"echo","stage":"","body":{"a":1}})");
    EXPECT_EQ(reply["body"], parsed(R"({"a":1})"));
    reply = bridge.replyTo(R"({"id":"5","path":"fail"})");
    // A handler that fails still gets its request answered, with status 500 and the message of the
    // error.
    EXPECT_EQ(reply["status"], 500);
    EXPECT_EQ(reply["body"]["error"], "The host did not answer in time.");
}

TEST(BridgeRequests, NoHandlerAnswersNoHandler)
{
    AnsweringBridge bridge({}, false);
    ASSERT_TRUE(bridge.opened);
    // A missing handler is reported in the body while the status remains 200.
    EXPECT_EQ(bridge.replyTo(R"({"id":"1","path":"tabs"})"),
              parsed(R"({"id":"1","status":200,"body":{"error":"no handler"}})"));
}

// A request is answered once: when its limit ends first the daemon gets a 504, and an answer that
// arrives later is thrown away.
TEST(BridgeRequests, LimitsAnswerInTimeAndDropLateAnswers)
{
    auto host = forwardingHost();
    AnsweringBridge bridge(host);
    ASSERT_TRUE(bridge.opened);
    bridge.daemon.sendBridge(R"({"id":"1","path":"never"})");
    ASSERT_TRUE(waitUntil([&] { return bridge.bridge.waitsOf(Wait::request).size() == 1; }));
    ASSERT_TRUE(bridge.bridge.fire(Wait::request));
    ASSERT_TRUE(waitUntil([&] { return bridge.daemon.bridgeReplies.size() == 1; }));
    EXPECT_EQ(parsed(bridge.daemon.bridgeReplies[0]),
              parsed(R"({"id":"1","status":504,"body":{"error":"this computer did not answer in time"}})"));
    // The handler answers only now, after the 504 has gone out.
    bridge.pending[0]->start();
    bridge.pending[0]->addResult(Json {{"late", true}});
    bridge.pending[0]->finish();
    // This exchange gives a wrongly sent late answer time to arrive. Two replies in total mean
    // that just the 504 and this one were sent.
    bridge.replyTo(R"({"id":"2","path":"tabs"})");
    EXPECT_EQ(bridge.daemon.bridgeReplies.size(), 2u);

    bridge.daemon.sendBridge(R"({"id":"3","path":"design/pick"})");
    bridge.daemon.sendBridge(R"({"id":"4","path":"design/shot"})");
    // Requests 1 and 2 took the first two limits, so indexes 2 and 3 belong to the pick and the
    // shot.
    ASSERT_TRUE(waitUntil([&] { return bridge.bridge.waitsOf(Wait::request).size() == 4; }));
    const std::vector<double> limits = bridge.bridge.waitsOf(Wait::request);
    // With a live host a pick is given 640 s, while a shot gets the 170 s that a pick falls back
    // to when there is no live host.
    EXPECT_EQ(limits[2], 640);
    EXPECT_EQ(limits[3], 170);
}

TEST(BridgeRequests, DesignPathWithoutLiveHostGoesToTheHandlerWithTheOrdinaryLimit)
{
    AnsweringBridge bridge;
    ASSERT_TRUE(bridge.opened);
    bridge.daemon.sendBridge(R"({"id":"1","path":"design/pick"})");
    ASSERT_TRUE(waitUntil([&] { return bridge.bridge.waitsOf(Wait::request).size() == 1; }));
    EXPECT_EQ(bridge.bridge.waitsOf(Wait::request)[0], 170);
    EXPECT_EQ(bridge.asked.at(0).first, QStringLiteral("design/pick"));
}

TEST(BridgeRequests, RepliesLeaveInTheOrderTheyBecameReady)
{
    auto host = forwardingHost();
    AnsweringBridge bridge(host);
    ASSERT_TRUE(bridge.opened);
    bridge.daemon.sendBridge(R"({"id":"a","path":"design/team/x"})");
    bridge.daemon.sendBridge(R"({"id":"b","path":"design/team/y"})");
    // Both requests must be open at the same moment before either is finished, or the order of the
    // replies would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return bridge.pending.size() == 2; }));
    // Finishes the second request first. Its reply must leave at once and not queue behind the
    // older one, so the daemon matches replies by id and not by position.
    for (const size_t index : {size_t(1), size_t(0)}) {
        bridge.pending[index]->start();
        bridge.pending[index]->addResult(Json {{"n", index}});
        bridge.pending[index]->finish();
    }
    ASSERT_TRUE(waitUntil([&] { return bridge.daemon.bridgeReplies.size() == 2; }));
    EXPECT_EQ(parsed(bridge.daemon.bridgeReplies[0])["id"], "b");
    EXPECT_EQ(parsed(bridge.daemon.bridgeReplies[1])["id"], "a");
}

TEST(BridgeRequests, StageOfAProjectElsewhereIsRefused)
{
    AnsweringBridge bridge;
    ASSERT_TRUE(bridge.opened);
    // Maps a stage to the id of its host. An empty string stands for this computer, "box" is the
    // id this bridge was built with, and no value means the stage is not known.
    bridge.bridge.client.stageHost = [](const QString& stage) -> std::optional<QString> {
        if (stage == QLatin1String("project:local"))
            return QString();
        if (stage == QLatin1String("project:other"))
            return QStringLiteral("other");
        if (stage == QLatin1String("project:mine"))
            return QStringLiteral("box");
        return std::nullopt;
    };
    for (const char* stage : {"local", "other"})
        EXPECT_EQ(bridge.replyTo(QByteArray(R"({"id":"1","path":"tabs","stage":"project:)") + stage + R"("})")["body"],
                  parsed(R"({"error":"stage not on this host"})"))
            << stage;
    // The refusals above were made before the handler was asked, so nothing of those requests
    // reached it.
    EXPECT_TRUE(bridge.asked.empty());
    EXPECT_EQ(bridge.replyTo(R"({"id":"2","path":"tabs","stage":"project:mine"})")["status"], 200);
    EXPECT_EQ(bridge.asked.size(), 1u);
}

TEST(BridgeRequests, AnAnswerAfterTheBridgeWentReachesNothingOfIt)
{
    FakeHostDaemon daemon;
    int lookups = 0;
    auto pending = std::make_shared<QPromise<Json>>();
    auto bridge = std::make_unique<BridgeClient>(
        daemon.bridgeAddress(), QStringLiteral("tok"), QStringLiteral("box"),
        [&lookups](const QString&) {
            // Counts how often the client asks for its live host. A second lookup would mean that
            // the late answer was still being worked on.
            ++lookups;
            return std::shared_ptr<ProjectHost>();
        },
        [pending](const QString&, const Json&) { return pending->future(); });
    bridge->start();
    ASSERT_TRUE(waitUntil([&] { return bridge->state().phase == BridgePhase::open; }));
    daemon.sendBridge(R"({"id":"1","path":"tabs"})");
    // The request's own lookup comes just before its handler is asked.
    ASSERT_TRUE(waitUntil([&] { return lookups == 1; }));
    // The client goes while its handler's future is still open. Finishing that future afterwards
    // must not call back into the destroyed object.
    bridge.reset();
    pending->start();
    pending->addResult(Json {{"late", true}});
    pending->finish();
    // Runs whatever was queued when the promise finished, so that a stray callback would show
    // itself before the checks below.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(lookups, 1) << "the answer's processing asked a bridge that is gone";
    EXPECT_TRUE(daemon.bridgeReplies.empty());
}

TEST(BridgeRequests, ReplySizeLimitIsInclusive)
{
    // Measures the reply around an empty string. The filler takes up the rest of the limit, and
    // since the letter a needs no escaping, each one adds exactly one byte to the encoded size.
    const QByteArray empty = BridgeClient::encodeReply(QStringLiteral("1"), 200, Json {{"x", ""}}, 67108864);
    const std::string filler(size_t(67108864 - empty.size()), 'a');
    const QByteArray exact = BridgeClient::encodeReply(QStringLiteral("1"), 200, Json {{"x", filler}}, 67108864);
    EXPECT_EQ(exact.size(), 67108864);
    EXPECT_EQ(parsed(exact)["status"], 200);
    // One more letter makes 67108865 bytes. The body is then replaced by a short error with status
    // 500, so the daemon still gets an answer under the same id.
    const QByteArray over = BridgeClient::encodeReply(QStringLiteral("1"), 200, Json {{"x", filler + "a"}}, 67108864);
    EXPECT_EQ(parsed(over), parsed(R"({"id":"1","status":500,"body":{"error":"reply too large"}})"));
    // JSON has no way to write NaN, so this value checks that a body which cannot be encoded turns
    // into an error reply.
    const QByteArray notJSON = BridgeClient::encodeReply(QStringLiteral("1"), 200, Json {{"x", std::numeric_limits<double>::quiet_NaN()}}, 67108864);
    EXPECT_EQ(parsed(notJSON)["body"]["error"], "reply is not JSON");
}

TEST(BridgeRequests, BridgedRequestsReachTheControlRouterAsTheServerPassesThem)
{
    Json seen;
    // The route is shared by the whole program, and this handler writes to a local variable. That
    // is why the end of the test sets an empty route again.
    BrowserBridge::setRoute(BrowserBridge::RouteOwner::context, [&](const QString& path, const Json& body) {
        seen = body;
        seen["path"] = path.toStdString();
        return QtFuture::makeReadyFuture(Json {{"ok", "yes"}});
    });
    FakeHostDaemon daemon;
    BridgeUnderTest bridge(daemon, {}, &BrowserBridge::perform);
    bridge.client.start();
    ASSERT_TRUE(waitUntil([&] { return bridge.client.state().phase == BridgePhase::open; }));
    daemon.sendBridge(R"({"id":"1","path":"ctx/read","stage":"browser","tab":"t9","body":{"q":1}})");
    ASSERT_TRUE(waitUntil([&] { return !daemon.bridgeReplies.empty(); }));
    // The router has removed the "ctx/" in front, so the handler sees "read". The stage and tab
    // arrive inside the body, next to what the caller sent.
    EXPECT_EQ(seen, parsed(R"({"q":1,"_stage":"browser","_tab":"t9","path":"read"})"));
    BrowserBridge::setRoute(BrowserBridge::RouteOwner::context, {});
}

// ---- Addresses -----------------------------------------------------------------

TEST(BridgeAddresses, RequestURLsOpenForwardsOnce)
{
    auto host = forwardingHost();
    AnsweringBridge bridge(host);
    ASSERT_TRUE(bridge.opened);
    EXPECT_EQ(bridge.replyTo(R"({"id":"1","path":"echo","body":{"url":"http://localhost:3000/a"}})")["body"]["url"],
              "http://localhost:3000/a"); // turned back in the reply
    // The handler runs on this computer, so it must see the local end of the forward. The echo
    // carried the same address back, which is why the reply shows port 3000 again.
    EXPECT_EQ(bridge.asked.back().second["url"], "http://localhost:43000/a");
    bridge.replyTo(R"({"id":"2","path":"echo","body":{"steps":[{"url":"http://0.0.0.0:3000"},{"x":1}]}})");
    EXPECT_EQ(bridge.asked.back().second["steps"], parsed(R"([{"url":"http://0.0.0.0:43000"},{"x":1}])"));
    // Two requests used port 3000, yet the host was asked for one forward; the table reuses the
    // first.
    EXPECT_EQ(host->calls().count(QStringLiteral("forward 3000")), 1);

    // An address inside a longer text, port 0 and a port above 65535 all pass through as they are,
    // since no forward can be made from them.
    for (const char* unchanged : {"see http://localhost:3000", "http://localhost:0/", "http://localhost:123456/"}) {
        Json body {{"url", unchanged}};
        bridge.daemon.sendBridge(QByteArray(R"({"id":"9","path":"echo","body":)") + QByteArray::fromStdString(body.dump()) + "}");
        ASSERT_TRUE(waitUntil([&] { return bridge.asked.back().second == body; })) << unchanged;
    }
}

TEST(BridgeAddresses, RepliesTurnForwardedLocalPortsBack)
{
    auto host = forwardingHost();
    auto table = PortForwardTable::table(host);
    // Gives the table two entries to translate back: 43000 to 3000, and 45173 to 5173.
    table->forward(3000, std::nullopt);
    table->forward(5173, std::nullopt);
    EXPECT_EQ(BridgeClient::remoteURLs(QStringLiteral("a http://127.0.0.1:43000/x and https://localhost:45173 "
                                                      "and http://localhost:8080 and http://0.0.0.0:43000"),
                                       *table),
              QStringLiteral("a http://127.0.0.1:3000/x and https://localhost:5173 and http://localhost:8080 and "
                             "http://0.0.0.0:43000"));
    // Strings are translated at any depth shown here, but the bare number 43000 is not an address
    // and stays.
    EXPECT_EQ(BridgeClient::mapValue(parsed(R"({"a":["http://localhost:43000"],"n":43000})"), *table),
              parsed(R"({"a":["http://localhost:3000"],"n":43000})"));

    const std::shared_ptr<ProjectHost> here = LocalHost::sharedHost();
    PortForwardTable::forget(here->id());
    const auto localTable = PortForwardTable::table(here);
    // With this computer as the host there is nothing to translate, so a port that looks like a
    // forwarded one is kept.
    EXPECT_EQ(BridgeClient::remoteURLs(QStringLiteral("http://localhost:43000"), *localTable),
              QStringLiteral("http://localhost:43000"));
}

// ---- Files -----------------------------------------------------------------------

struct ShippingRoot {
    ShippingRoot()
    {
        // The old value is kept for the destructor, as the environment belongs to the whole
        // process and later tests would otherwise point at a deleted folder.
        previous = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        root = runtime.path() + QStringLiteral("/mirovanti");
        QDir().mkpath(root);
        // Leaves access to the owner alone, as is usual for folders under the runtime directory.
        QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ~ShippingRoot() { qputenv("XDG_RUNTIME_DIR", previous); }
    QString write(const QString& name, qint64 size)
    {
        QFile file(root + QLatin1Char('/') + name);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(size, 'x'));
        return file.fileName();
    }
    QTemporaryDir runtime;
    QByteArray previous;
    QString root;
};

TEST(BridgeFiles, ShipsFilesInTheRootAndKeepsTheRestLocal)
{
    ShippingRoot shipping;
    const QString small = shipping.write(QStringLiteral("shot.png"), 10);
    // Exactly 32 MiB, the largest size that may be shipped; the next file is one byte over it.
    const QString exact = shipping.write(QStringLiteral("exact.bin"), 33554432);
    const QString over = shipping.write(QStringLiteral("over.bin"), 33554433);
    QTemporaryDir home;
    QFile secret(home.path() + QStringLiteral("/id_ed25519"));
    secret.open(QIODevice::WriteOnly);
    secret.write("secret");
    secret.close();
    // The link's name lies inside the root but its target does not. Judging by the name alone
    // would send the key file to the server.
    QFile::link(secret.fileName(), shipping.root + QStringLiteral("/key"));

    EXPECT_TRUE(BridgeClient::readShippable(small));
    EXPECT_TRUE(BridgeClient::readShippable(exact));
    EXPECT_FALSE(BridgeClient::readShippable(over));
    EXPECT_FALSE(BridgeClient::readShippable(shipping.root + QStringLiteral("/key")));
    EXPECT_FALSE(BridgeClient::readShippable(secret.fileName()));

    QStringList uploaded;
    QObject context;
    const BridgeClient::Uploader upload = [&](const QString& name, const QByteArray& bytes) {
        uploaded << name + QStringLiteral(":") + QString::number(bytes.size());
        return QtFuture::makeReadyFuture(QStringLiteral("/srv/uploads/") + name);
    };
    // Places paths at the top level, inside a list and under the key "ok", so the walk through the
    // reply has to reach nested values.
    Json reply {{"path", small.toStdString()},
                {"results", Json::array({Json {{"path", exact.toStdString()}}, Json {{"path", over.toStdString()}},
                                         Json {{"ok", (shipping.root + QStringLiteral("/key")).toStdString()}}})}};
    QFuture<Json> shipped = BridgeClient::shipFiles(reply, upload, &context);
    ASSERT_TRUE(waitUntil([&] { return shipped.isFinished(); }));
    const Json result = shipped.result();
    EXPECT_EQ(result["path"], "/srv/uploads/shot.png");
    EXPECT_EQ(result["results"][0]["path"], "/srv/uploads/exact.bin");
    // A file that may not be shipped does not fail the reply; its local path is simply left in
    // place, as it is for the link below.
    EXPECT_EQ(result["results"][1]["path"], over.toStdString());
    EXPECT_EQ(result["results"][2]["ok"], (shipping.root + QStringLiteral("/key")).toStdString());
    // The uploads follow the order of the reply, and neither the oversized file nor the link was
    // handed to the uploader.
    EXPECT_EQ(uploaded, QStringList({QStringLiteral("shot.png:10"), QStringLiteral("exact.bin:33554432")}));
}

TEST(BridgeFiles, BridgedReplyPathBecomesTheServerPath)
{
    ShippingRoot shipping;
    const QString file = shipping.write(QStringLiteral("page.png"), 5);
    AnsweringBridge bridge;
    ASSERT_TRUE(bridge.opened);
    bridge.bridge.client.uploader = [](const QString& name, const QByteArray&) {
        return QtFuture::makeReadyFuture(QStringLiteral("/srv/") + name);
    };
    // The echo handler returns this body as its answer, so the local path takes the same way as
    // one made by a real handler.
    const Json reply = bridge.replyTo(QByteArray(R"({"id":"1","path":"echo","body":{"path":")") + file.toUtf8() + R"("}})");
    EXPECT_EQ(reply["body"]["path"], "/srv/page.png");
}

TEST(BridgeFiles, DesignShotsMustBePNGsInShots)
{
    QTemporaryDir design;
    QDir(design.path()).mkpath(QStringLiteral(".shots"));
    const auto make = [&](const QString& relative) {
        QFile file(design.path() + QLatin1Char('/') + relative);
        file.open(QIODevice::WriteOnly);
        file.write("png");
        return file.fileName();
    };
    const BridgeClient::Uploader upload = [](const QString& name, const QByteArray&) {
        return QtFuture::makeReadyFuture(QStringLiteral("/srv/") + name);
    };
    // The accepted case: directly in .shots, with a lower-case png ending.
    EXPECT_EQ(BridgeClient::uploadDesignShot(make(QStringLiteral(".shots/a.png")), design.path(), upload).result(),
              QStringLiteral("/srv/a.png"));
    // The first file has the right ending but lies outside .shots. The second lies inside, but its
    // upper-case ending is refused because the check is case-sensitive.
    for (const QString& unsafe : {make(QStringLiteral("b.png")), make(QStringLiteral(".shots/c.PNG"))}) {
        try {
            // The refusal may come from the call or through its future; waiting inside the try
            // block catches it in both cases.
            BridgeClient::uploadDesignShot(unsafe, design.path(), upload).waitForFinished();
            ADD_FAILURE() << qPrintable(unsafe);
        } catch (const WorkDesignCatalog::Failure& failure) {
            EXPECT_EQ(failure.message(), QStringLiteral("Unsafe design path: ") + unsafe);
        }
    }
    QFile big(design.path() + QStringLiteral("/.shots/big.png"));
    big.open(QIODevice::WriteOnly);
    // Sets the length without writing 32 MiB of data; only the size matters for this check.
    big.resize(33554433);
    big.close();
    try {
        BridgeClient::uploadDesignShot(big.fileName(), design.path(), upload).waitForFinished();
        ADD_FAILURE();
    } catch (const HostError& error) {
        // Too large a file is reported as a host error, not as an unsafe path. It carries the
        // path, the real size and the limit, in that order.
        EXPECT_EQ(error, HostError::fileTooLarge(big.fileName(), 33554433, 33554432));
    }
}

} // namespace
