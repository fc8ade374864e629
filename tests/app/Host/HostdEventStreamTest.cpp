// The host's event stream against a daemon on a real loopback socket: what
// each connection asks for, the events subscribers get, where it resumes
// after a drop and how long it waits (the waits are recorded, not slept).

#include "tests/support/FakeHostDaemon.h"
#include "app/Host/HostdHttpClient.h"
#include "tests/support/TestEnvironment.h"

#include <QObject>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

using StreamPhase = HostdEventStream::Phase;

QStringList& streamLog()
{
    static QStringList lines;
    return lines;
}

void streamLogHandler(QtMsgType, const QMessageLogContext&, const QString& message)
{
    streamLog() << message;
}

// Records the log while it lives.
struct StreamLogCapture {
    StreamLogCapture()
    {
        streamLog().clear();
        previous = qInstallMessageHandler(streamLogHandler);
    }
    ~StreamLogCapture() { qInstallMessageHandler(previous); }
    bool contains(const QString& text) const
    {
        return std::any_of(streamLog().begin(), streamLog().end(), [&](const QString& line) { return line.contains(text); });
    }
    QtMessageHandler previous = nullptr;
};

// A client of the daemon whose stream records its states and waits; each
// wait ends at once while `resumeWaits` holds, else it is kept.
struct StreamUnderTest {
    explicit StreamUnderTest(FakeHostDaemon& daemon, const QString& suffix = {})
        : client(QUrl(daemon.address().toString() + suffix), QStringLiteral("tok"))
    {
        client.events().addStateObserver([this](const HostdEventStream::State& state) { states.push_back(state); });
        client.events().setWaiter([this](int seconds, std::function<void()> resume) {
            waits.push_back(seconds);
            if (resumeWaits(int(waits.size())))
                resume();
            else
                held.push_back(std::move(resume));
        });
    }
    HostdEventStream& stream() { return client.events(); }
    bool reaches(StreamPhase phase)
    {
        return waitUntil([&] { return stream().state().phase == phase; });
    }

    HostdHttpClient client;
    std::vector<HostdEventStream::State> states;
    std::vector<int> waits;
    std::vector<std::function<void()>> held;
    std::function<bool(int waitsSoFar)> resumeWaits = [](int) { return true; };
};

// A subscriber's events as "name seq data".
struct StreamSubscriber {
    QObject context;
    QStringList events;
    HostdEventSubscription subscription;

    explicit StreamSubscriber(HostdEventStream& stream)
        : subscription(stream.subscribe(&context, [this](const HostdEvent& event) {
            events << QStringLiteral("%1 %2 %3").arg(event.name, event.seq ? QString::number(*event.seq) : "-",
                                                     QString::fromUtf8(event.data));
        }))
    {
    }
};

QByteArray streamHelloData(const char* epoch, int seq, bool resync)
{
    return QStringLiteral(R"({"epoch":"%1","resync":%2,"seq":%3})")
        .arg(QLatin1String(epoch), resync ? "true" : "false")
        .arg(seq)
        .toUtf8();
}

} // namespace

TEST(HostdEventStream, FailedOpensBackOffOnTheTable)
{
    FakeHostDaemon daemon;
    daemon.answer(QStringLiteral("/events"), {{503, ""}});
    StreamUnderTest under(daemon, "/");
    under.resumeWaits = [](int waits) { return waits < 10; };
    std::vector<HostdEventStream::State> hooked;
    under.stream().setOnStateChange([&](const HostdEventStream::State& state) { hooked.push_back(state); });
    under.stream().start();
    ASSERT_TRUE(waitUntil([&] { return under.held.size() == 1; }));

    std::vector<HostdEventStream::State> expected {{StreamPhase::connecting, 0}};
    for (int attempt = 1; attempt <= 10; ++attempt)
        expected.push_back({StreamPhase::reconnecting, attempt});
    EXPECT_EQ(under.states, expected);
    EXPECT_EQ(hooked, expected) << "the hook hears every change too";
    EXPECT_EQ(under.waits, (std::vector<int> {1, 2, 4, 8, 15, 15, 15, 15, 15, 15}));
    ASSERT_EQ(daemon.eventRequests().size(), 10u);
    const HttpRequest& first = daemon.eventRequests().front().request;
    EXPECT_EQ(first.method, "GET");
    EXPECT_EQ(first.target, "/events") << "no query, one slash after an address ending in one";
    EXPECT_EQ(first.header("accept"), "text/event-stream");
    EXPECT_EQ(first.header("authorization"), "Bearer tok");
    EXPECT_EQ(first.header("last-event-id"), std::nullopt);
}

TEST(HostdEventStream, ADropResumesFromTheLastEvent)
{
    FakeHostDaemon daemon;
    daemon.streamEvents({
        {{{0, FakeHostDaemon::helloFrame("e1", 40, false)},
          {0, FakeHostDaemon::eventFrame(41, "item.upsert", "{\"a\":1}")},
          {20, FakeHostDaemon::eventFrame(42, "item.delta", "{}")}},
         true},
        {{{0, FakeHostDaemon::helloFrame("e1", 42, false)}}},
    });
    StreamUnderTest under(daemon);
    StreamSubscriber subscriber(under.stream());
    under.stream().start();
    ASSERT_TRUE(waitUntil([&] { return daemon.eventRequests().size() == 2; }));
    ASSERT_TRUE(under.reaches(StreamPhase::open));
    EXPECT_EQ(under.states, (std::vector<HostdEventStream::State> {
                                {StreamPhase::connecting, 0}, {StreamPhase::open, 0}, {StreamPhase::reconnecting, 1}, {StreamPhase::open, 0}}));
    EXPECT_EQ(under.waits, std::vector<int> {1});
    EXPECT_EQ(daemon.eventRequests()[1].request.target, "/events?since=42&epoch=e1");
    ASSERT_TRUE(waitUntil([&] { return subscriber.events.size() == 4; }));
    EXPECT_EQ(subscriber.events, (QStringList {"hello 40 " + streamHelloData("e1", 40, false), R"(item.upsert 41 {"a":1})",
                                               "item.delta 42 {}", "hello 42 " + streamHelloData("e1", 42, false)}));
}

TEST(HostdEventStream, AfterAnOpenConnectionTheCountStartsAgain)
{
    FakeHostDaemon daemon;
    const FakeHostDaemon::EventConnection empty {{}, true};
    daemon.streamEvents({empty, empty, {{{0, FakeHostDaemon::helloFrame("e1", 1, false)}}, true},
                         {{{0, FakeHostDaemon::helloFrame("e1", 1, false)}}}});
    StreamUnderTest under(daemon);
    under.stream().start();
    ASSERT_TRUE(waitUntil([&] { return under.states.size() == 6; }));
    EXPECT_EQ(under.states, (std::vector<HostdEventStream::State> {{StreamPhase::connecting, 0},
                                                                   {StreamPhase::reconnecting, 1},
                                                                   {StreamPhase::reconnecting, 2},
                                                                   {StreamPhase::open, 0},
                                                                   {StreamPhase::reconnecting, 1},
                                                                   {StreamPhase::open, 0}}));
    EXPECT_EQ(under.waits, (std::vector<int> {1, 2, 1}));
}

TEST(HostdEventStream, AHelloThatCannotResumeIsFollowedByResync)
{
    FakeHostDaemon daemon;
    daemon.streamEvents({{{{0, FakeHostDaemon::helloFrame("e1", 7, true)}}}});
    StreamUnderTest under(daemon);
    StreamSubscriber subscriber(under.stream());
    under.stream().start();
    ASSERT_TRUE(waitUntil([&] { return subscriber.events.size() == 2; }));
    EXPECT_EQ(subscriber.events, (QStringList {"hello 7 " + streamHelloData("e1", 7, true), "resync 7 " + streamHelloData("e1", 7, true)}));
    EXPECT_EQ(under.stream().nextTarget(), "/events?since=7&epoch=e1");
}

TEST(HostdEventStream, AFrameWithoutANameReachesNobody)
{
    FakeHostDaemon daemon;
    daemon.greetEvents("e1", 3);
    StreamUnderTest under(daemon);
    StreamSubscriber subscriber(under.stream());
    under.stream().start();
    ASSERT_TRUE(under.reaches(StreamPhase::open));
    daemon.pushEvents("id: 99\ndata: nameless\n\n" + FakeHostDaemon::eventFrame(std::nullopt, "fs.changed", "{}"));
    ASSERT_TRUE(waitUntil([&] { return subscriber.events.size() == 2; }));
    EXPECT_EQ(subscriber.events.last(), "fs.changed - {}");
    EXPECT_EQ(under.stream().nextTarget(), "/events?since=3&epoch=e1") << "neither frame moved the position";
}

TEST(HostdEventStream, AFailedOpenReadsAtMost4096BytesOfItsReply)
{
    StreamLogCapture log;
    FakeHostDaemon daemon;
    daemon.answer(QStringLiteral("/events"), {{500, QByteArray(10000, 'x')}});
    StreamUnderTest under(daemon);
    under.resumeWaits = [](int) { return false; };
    under.stream().start();
    ASSERT_TRUE(under.reaches(StreamPhase::reconnecting));
    EXPECT_TRUE(log.contains("(4096 bytes of its reply read)")) << streamLog().join('\n').toStdString();
}

TEST(HostdEventStream, ASubscriberThatStopsLeavesTheOthersReceiving)
{
    FakeHostDaemon daemon;
    daemon.greetEvents();
    StreamUnderTest under(daemon);
    StreamSubscriber leaving(under.stream());
    StreamSubscriber staying(under.stream());
    under.stream().start();
    ASSERT_TRUE(waitUntil([&] { return leaving.events.size() == 1 && staying.events.size() == 1; }));
    leaving.subscription.cancel();
    daemon.pushEvents(FakeHostDaemon::eventFrame(1, "port.opened", R"({"port":3000})"));
    ASSERT_TRUE(waitUntil([&] { return staying.events.size() == 2; }));
    EXPECT_EQ(leaving.events.size(), 1);
}

TEST(HostdEventStream, StartTwiceRunsOneLoopAndARestartResumes)
{
    FakeHostDaemon daemon;
    daemon.streamEvents({{{{0, FakeHostDaemon::helloFrame("e1", 40, false)},
                           {0, FakeHostDaemon::eventFrame(41, "item.upsert", "{}")}}}});
    StreamUnderTest under(daemon);
    StreamSubscriber subscriber(under.stream());
    under.stream().start();
    under.stream().start();
    ASSERT_TRUE(waitUntil([&] { return subscriber.events.size() == 2; }));
    EXPECT_EQ(daemon.eventRequests().size(), 1u);
    EXPECT_EQ(daemon.openEventStreams(), 1);

    under.stream().stop();
    EXPECT_EQ(under.stream().state(), (HostdEventStream::State {StreamPhase::idle, 0}));
    ASSERT_TRUE(waitUntil([&] { return daemon.openEventStreams() == 0; })) << "the connection ends";
    const size_t heard = under.states.size();
    under.stream().stop();
    EXPECT_EQ(under.states.size(), heard) << "stopping an idle stream tells nobody";

    under.stream().start();
    ASSERT_TRUE(under.reaches(StreamPhase::open));
    ASSERT_EQ(daemon.eventRequests().size(), 2u);
    EXPECT_EQ(daemon.eventRequests()[1].request.target, "/events?since=41&epoch=e1");
    EXPECT_TRUE(under.waits.empty());
}

TEST(HostdEventStream, ALineOver64MiBReconnectsFromTheLastPosition)
{
    StreamLogCapture log;
    FakeHostDaemon daemon;
    daemon.streamEvents({
        {{{0, FakeHostDaemon::helloFrame("e1", 5, false)},
          {0, FakeHostDaemon::eventFrame(6, "item.upsert", "{}")},
          {0, "data: " + QByteArray(65 * 1024 * 1024, 'x')}}},
        {{{0, FakeHostDaemon::helloFrame("e1", 6, false)}}},
    });
    StreamUnderTest under(daemon);
    under.stream().start();
    ASSERT_TRUE(waitUntil([&] { return daemon.eventRequests().size() == 2; }, 60000));
    EXPECT_EQ(daemon.eventRequests()[1].request.target, "/events?since=6&epoch=e1");
    EXPECT_TRUE(log.contains("hostd: event line over 64 MiB; reconnecting"));
    EXPECT_EQ(under.waits, std::vector<int> {1});
}

TEST(HostdEventStream, DestroyingTheClientEndsItsStream)
{
    FakeHostDaemon daemon;
    daemon.greetEvents();
    auto under = std::make_unique<StreamUnderTest>(daemon);
    under->stream().start();
    ASSERT_TRUE(under->reaches(StreamPhase::open));
    ASSERT_EQ(daemon.openEventStreams(), 1);
    under.reset();
    EXPECT_TRUE(waitUntil([&] { return daemon.openEventStreams() == 0; }));
}
