// A command run on a server against the fake daemon over real sockets: the
// start request, output and exit of its own process only, the bounded
// output, the state read after a resync, and the runs that end without an
// exit code.

#include "app/Host/HostdHttpClient.h"
#include "app/Host/ServerCommandRun.h"
#include "core/Host/HostdWire.h"
#include "tests/support/EventStreamSwitch.h"
#include "tests/support/FakeHostDaemon.h"
#include "tests/support/TestEnvironment.h"

#include <QTcpServer>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// The payload goes through the wire encoder from the events' own toJson(), so the run under test
// decodes the real format and not JSON typed by hand.
QByteArray commandRunEvent(const char* name, const Json& data)
{
    return FakeHostDaemon::eventFrame(std::nullopt, QString::fromLatin1(name), HostdWire::encode(data));
}

// The id decides which run takes the chunk. Tests pass a foreign id to show that it is ignored.
QByteArray outputOf(const QString& id, const QByteArray& data)
{
    return commandRunEvent(HostdEventName::processOutput, HostdProcessOutputEvent {id, QStringLiteral("stdout"), data}.toJson());
}

QByteArray exitOf(const QString& id, qint32 code)
{
    return commandRunEvent(HostdEventName::processExit, HostdProcessExitEvent {id, code, QStringLiteral("exit")}.toJson());
}

// The order of the members matters: the client needs the daemon's address, and the switch needs
// both the client's event stream and the daemon. The run comes last, so it is destroyed first,
// while its client and daemon still exist.
class ServerCommandRunTest : public ::testing::Test {
protected:
    // The stream is open before a test starts its command, because output and exit reach a run as
    // events and not in the reply to its start.
    void SetUp() override { ASSERT_TRUE(events.open()); }

    // POST /processes answers with this process.
    void startsProcess(const QString& id)
    {
        // Call this before start(), so that the answer is ready when the request comes in. The id
        // given here is the one the pushed events must carry.
        daemon.answer(QStringLiteral("/processes"), {{200, HostdWire::encode(HostdProcessStarted {id, 42}.toJson())}});
    }
    QFuture<void> start(const QString& command = QStringLiteral("npm ci"))
    {
        return run.start(command, QStringLiteral("/srv/p/shop"), client);
    }
    // Events have reached every subscriber once a marker pushed after them has; the run still holds
// them back until its start's reply names the process.
    void pushAndSettle(const QByteArray& frames)
    {
        // The marker's handler refers to the local flag, so the subscription is declared after the
        // flag and ends before it when this function returns.
        QObject context;
        bool marked = false;
        HostdEventSubscription marker = client->events().subscribe(&context, [&](const HostdEvent& event) {
            marked = marked || event.name == QLatin1String("test.marker");
        });
        // The marker travels in the same push, behind the frames. Events keep their order, so
        // seeing it means the frames before it were read as well.
        daemon.pushEvents(frames + commandRunEvent("test.marker", Json::object()));
        ASSERT_TRUE(waitUntil([&] { return marked; }));
        // One more turn of the event loop lets through whatever the subscribers queued while
        // handling those frames.
        QCoreApplication::processEvents();
    }
    // True once the daemon has received the request, which may be before the run has read the
    // reply. Tests can still push events straight away, because the run keeps early ones until it
    // knows its process.
    bool started() const { return !daemon.requestsFor(QStringLiteral("/processes")).empty(); }

    FakeHostDaemon daemon;
    std::shared_ptr<HostdHttpClient> client = std::make_shared<HostdHttpClient>(daemon.address(), QStringLiteral("t"));
    EventStreamSwitch events {client->events(), daemon};
    ServerCommandRun run;
};

} // namespace

TEST_F(ServerCommandRunTest, StartsTheCommandDetachedThroughALoginShellAndFollowsOnlyItsProcess)
{
    startsProcess(QStringLiteral("p1"));
    int changes = 0;
    QObject::connect(&run, &ServerCommandRun::changed, [&] { ++changes; });
    QFuture<void> ended = start();
    EXPECT_TRUE(run.isRunning());
    ASSERT_TRUE(waitUntil([&] { return started(); }));
    const HttpRequest request = daemon.requestsFor(QStringLiteral("/processes")).front().request;
    EXPECT_EQ(request.method, "POST");
    // Parsed values are compared, so the order of the keys does not matter here; the exact bytes
    // are checked just below.
    EXPECT_EQ(Json::parse(request.body.toStdString()),
              Json::parse(R"({"arguments":["-lc","npm ci"],"environment":{},"executable":"/bin/sh","inheritEnvironment":true,)"
                          R"("killProcessGroup":true,"lifetime":"detached","mergeStderr":true,"stdin":"none",)"
                          R"("workingDirectory":"/srv/p/shop"})"));
    // Written by the wire coder, as every body is.
    EXPECT_EQ(request.body, HostdWire::encode(ServerCommandRun::request(QStringLiteral("npm ci"), QStringLiteral("/srv/p/shop")).toJson()));

    // A second start while it runs sends nothing and changes nothing.
    const int changesBefore = changes;
    QFuture<void> second = start(QStringLiteral("yarn install"));
    // The refused start returns a future that is already finished, so nobody waits on it. It says
    // nothing about the first command, which goes on.
    EXPECT_TRUE(second.isFinished());
    EXPECT_EQ(changes, changesBefore);

    // Another process's output and exit change nothing: its own output after them shows they were read.
    daemon.pushEvents(outputOf(QStringLiteral("p1"), "added 12 packages\n") + outputOf(QStringLiteral("p2"), "other\n")
                      + exitOf(QStringLiteral("p2"), 0) + outputOf(QStringLiteral("p1"), "audited\n"));
    // The last chunk for p1 was pushed after both p2 events. Once "audited" is in the output, p2's
    // events have been handled, and the checks below can rely on their having had no effect.
    ASSERT_TRUE(waitUntil([&] { return run.output() == QStringLiteral("added 12 packages\naudited\n"); })) << run.output().toStdString();
    EXPECT_TRUE(run.isRunning());
    EXPECT_FALSE(run.exitCode());
    EXPECT_FALSE(ended.isFinished());

    // Standard error reaches the same text (the daemon merged it).
    daemon.pushEvents(commandRunEvent(HostdEventName::processOutput,
                                      HostdProcessOutputEvent {QStringLiteral("p1"), QStringLiteral("stderr"), "npm ERR! x\n"}.toJson())
                      + exitOf(QStringLiteral("p1"), 1));
    // The chunk marked "stderr" and the exit come in one push. The output must be complete when
    // the future finishes, as the text is compared right after.
    ASSERT_TRUE(waitUntil([&] { return ended.isFinished(); }));
    EXPECT_FALSE(run.isRunning());
    EXPECT_EQ(run.exitCode(), 1);
    EXPECT_FALSE(run.error());
    EXPECT_EQ(run.output(), QStringLiteral("added 12 packages\naudited\nnpm ERR! x\n"));
    // Still a single request, so "yarn install" was never sent.
    EXPECT_EQ(daemon.requestsFor(QStringLiteral("/processes")).size(), 1u);

    // Started again, the run begins afresh.
    startsProcess(QStringLiteral("p3"));
    QFuture<void> again = start();
    // Output and exit code are cleared by start() itself, before any reply, so the results of the
    // last command are never shown as those of the new one.
    EXPECT_TRUE(run.output().isEmpty());
    EXPECT_FALSE(run.exitCode());
    // The daemon keeps every request it got, so the second start is recognised by a count of 2;
    // started() would already be true from the first.
    ASSERT_TRUE(waitUntil([&] { return daemon.requestsFor(QStringLiteral("/processes")).size() == 2; }));
    daemon.pushEvents(exitOf(QStringLiteral("p3"), 0));
    ASSERT_TRUE(waitUntil([&] { return again.isFinished(); }));
    EXPECT_EQ(run.exitCode(), 0);
}

TEST_F(ServerCommandRunTest, OutputKeepsItsLastHundredThousandCharactersOncePastTwoHundredThousandBytes)
{
    startsProcess(QStringLiteral("p1"));
    start();
    ASSERT_TRUE(waitUntil([&] { return started(); }));
    QByteArray big;
    // The letters are ASCII, so bytes and characters count the same. The pattern repeats every 26,
    // so a cut one place off would show: the kept part starts at index 200000, an "i" (200000 % 26
    // = 8), and ends at 299999, an "l".
    for (int i = 0; i < 300000; ++i)
        big += char('a' + i % 26);
    daemon.pushEvents(outputOf(QStringLiteral("p1"), big));
    // Waiting for any output is enough, because the whole text was sent as one chunk: 300000 bytes
    // pass the limit and are cut to the last 100000 in one go.
    ASSERT_TRUE(waitUntil([&] { return !run.output().isEmpty(); }));
    EXPECT_EQ(run.output().size(), 100000);
    EXPECT_EQ(run.output(), QString::fromLatin1(big.right(100000)));
    // Later chunks are appended to what was kept, up to the bound again.
    daemon.pushEvents(outputOf(QStringLiteral("p1"), "tail\n"));
    ASSERT_TRUE(waitUntil([&] { return run.output().endsWith(QStringLiteral("tail\n")); }));
    // 100000 kept characters and 5 new ones make 100005, far below the 200000 at which the text is
    // cut again, so nothing is dropped from the front.
    EXPECT_EQ(run.output(), QString::fromLatin1(big.right(100000) + "tail\n"));
    // A character split between two chunks arrives whole.
    daemon.pushEvents(outputOf(QStringLiteral("p1"), "\xe2\x9c") + outputOf(QStringLiteral("p1"), "\x93 done"));
    // The bytes e2 9c 93 are the UTF-8 form of the check mark, split after the second. Decoding
    // each chunk by itself would give replacement characters, so the decoder has to carry the
    // unfinished bytes over to the next chunk.
    ASSERT_TRUE(waitUntil([&] { return run.output().endsWith(QStringLiteral(" done")); }));
    EXPECT_TRUE(run.output().endsWith(QStringLiteral("tail\n\u2713 done")));
}

TEST_F(ServerCommandRunTest, AResyncReadsTheProcessStateAndEndsTheRunWhenItHasExited)
{
    startsProcess(QStringLiteral("p1"));
    QFuture<void> ended = start();
    ASSERT_TRUE(waitUntil([&] { return started(); }));

    // While it still runs, a resync reads the state and changes nothing.
    daemon.reply(HostdRoutes::process(QStringLiteral("p1")), HostdProcessState {QStringLiteral("p1"), 42, std::nullopt}.toJson());
    // The hello frame, sent here with its last argument true, is what makes the run read the state
    // of its process. The output behind it shows that the run goes on following events.
    daemon.pushEvents(FakeHostDaemon::helloFrame(QStringLiteral("e1"), 0, true) + outputOf(QStringLiteral("p1"), "still\n"));
    // Both conditions are needed, since the state is read by a request while the output comes over
    // the stream, and either may be first.
    ASSERT_TRUE(waitUntil([&] {
        return daemon.requestsFor(QStringLiteral("/processes/p1")).size() == 1 && run.output() == QStringLiteral("still\n");
    }));
    EXPECT_TRUE(run.isRunning());
    EXPECT_FALSE(ended.isFinished());

    // A process whose exit was missed: the state read after the resync finds it.
    ServerCommandRun later;
    startsProcess(QStringLiteral("p2"));
    // The state carries exit code 3 and no exit event is ever pushed for p2, so a 3 in the run can
    // only come from this read.
    daemon.reply(HostdRoutes::process(QStringLiteral("p2")),
                 HostdProcessState {QStringLiteral("p2"), 43, HostdExit {3, QStringLiteral("exit")}}.toJson());
    QFuture<void> laterEnded = later.start(QStringLiteral("make"), QStringLiteral("/srv/p"), client);
    // Two requests by now: the fixture's run for p1, which is still going, and this one for p2.
    ASSERT_TRUE(waitUntil([&] { return daemon.requestsFor(QStringLiteral("/processes")).size() == 2; }));
    daemon.pushEvents(FakeHostDaemon::helloFrame(QStringLiteral("e1"), 0, true));
    ASSERT_TRUE(waitUntil([&] { return laterEnded.isFinished(); }));
    EXPECT_EQ(daemon.requestsFor(QStringLiteral("/processes/p2")).size(), 1u);
    EXPECT_EQ(later.exitCode(), 3);
    EXPECT_FALSE(later.isRunning());
}

TEST_F(ServerCommandRunTest, AnExitAnnouncedBeforeTheStartRepliesIsNotLost)
{
    startsProcess(QStringLiteral("p1"));
    // The reply is held back, so the events below reach the run while it does not yet know that
    // its process is p1.
    daemon.hold(QStringLiteral("/processes"));
    QFuture<void> ended = start();
    ASSERT_TRUE(waitUntil([&] { return started(); }));
    pushAndSettle(outputOf(QStringLiteral("p1"), "quick\n") + exitOf(QStringLiteral("p1"), 0));
    // The exit has arrived but cannot be matched to this run yet, so it must still count as
    // running.
    EXPECT_TRUE(run.isRunning());
    daemon.release(QStringLiteral("/processes"));
    // Once the reply names p1, the kept events are applied in order: first the output, then the
    // exit that finishes the future.
    ASSERT_TRUE(waitUntil([&] { return ended.isFinished(); }));
    EXPECT_EQ(run.output(), QStringLiteral("quick\n"));
    EXPECT_EQ(run.exitCode(), 0);
}

TEST_F(ServerCommandRunTest, RunsThatEndWithoutAnExitCode)
{
    // An empty error means that only the start of the message is compared, as the rest is the
    // decoder's own detail.
    struct Case {
        const char* name;
        std::function<void(FakeHostDaemon&)> prepare;
        std::optional<QString> error;
    };
    const std::vector<Case> cases {
        {"refused by the daemon",
         [](FakeHostDaemon& fake) { fake.refuse(HostdRoutes::spawn(ServerCommandRun::request({}, {})), HostError::permissionDenied(QStringLiteral("/srv/p/shop"))); },
         QString::fromUtf8(HostError::permissionDenied(QStringLiteral("/srv/p/shop")).what())},
        {"a reply that is no process",
         [](FakeHostDaemon& fake) { fake.answer(QStringLiteral("/processes"), {{200, "{}"}}); },
         std::nullopt},
    };
    // The same run serves both cases, so this also shows that a run which failed can be started
    // again and reports the new error in place of the old.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare(daemon);
        QFuture<void> ended = start();
        ASSERT_TRUE(waitUntil([&] { return ended.isFinished(); }));
        EXPECT_FALSE(run.isRunning());
        EXPECT_FALSE(run.exitCode());
        // The ASSERT guards the dereferences below: reading an empty optional would be undefined.
        ASSERT_TRUE(run.error());
        if (c.error)
            EXPECT_EQ(*run.error(), *c.error);
        else
            EXPECT_TRUE(run.error()->startsWith(QStringLiteral("could not decode HostdProcessStarted")));
        EXPECT_TRUE(run.output().isEmpty());
    }
}

TEST_F(ServerCommandRunTest, ADaemonThatCannotBeReachedEndsAtOnceWithAnError)
{
    // Listening lets the system pick a free port, and closing gives it up again, so the address is
    // well formed but nothing answers there.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    auto unreachable = std::make_shared<HostdHttpClient>(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)), QStringLiteral("t"));
    QFuture<void> ended = run.start(QStringLiteral("npm ci"), QStringLiteral("/srv/p/shop"), unreachable);
    ASSERT_TRUE(waitUntil([&] { return ended.isFinished(); }));
    EXPECT_FALSE(run.isRunning());
    EXPECT_FALSE(run.exitCode());
    ASSERT_TRUE(run.error());
    // Only the presence of a message is checked, since its wording comes from the network layer
    // and can differ between systems.
    EXPECT_FALSE(run.error()->isEmpty());
}

TEST_F(ServerCommandRunTest, AStoppedEventStreamEndsTheRunWithoutAnExitCode)
{
    startsProcess(QStringLiteral("p1"));
    QFuture<void> ended = start();
    ASSERT_TRUE(waitUntil([&] { return started(); }));
    daemon.pushEvents(outputOf(QStringLiteral("p1"), "half\n"));
    // Waiting for the output shows that the run knows its process and follows it, so the stop
    // below hits a run in full progress.
    ASSERT_TRUE(waitUntil([&] { return run.output() == QStringLiteral("half\n"); }));
    // Without the stream no exit could be heard any more, so the run ends here instead of leaving
    // its future waiting forever.
    client->events().stop();
    ASSERT_TRUE(waitUntil([&] { return ended.isFinished(); }));
    EXPECT_FALSE(run.isRunning());
    EXPECT_FALSE(run.exitCode());
    // A stopped stream is not reported as a failure: exit code and error are both empty, and the
    // output so far is kept. Callers have to handle this third way of ending.
    EXPECT_FALSE(run.error());
    EXPECT_EQ(run.output(), QStringLiteral("half\n"));
}

TEST_F(ServerCommandRunTest, ARunDestroyedWhileItGoesEndsItsWaitAndSendsNothingMore)
{
    startsProcess(QStringLiteral("p1"));
    // Held by pointer, so the test can destroy it in the middle of the command; the fixture's own
    // run is never started here.
    auto owned = std::make_unique<ServerCommandRun>();
    QFuture<void> ended = owned->start(QStringLiteral("npm ci"), QStringLiteral("/srv/p/shop"), client);
    ASSERT_TRUE(waitUntil([&] { return started(); }));
    owned.reset();
    // Checked without waiting: the destructor itself has to finish the future, as no later event
    // could do it.
    EXPECT_TRUE(ended.isFinished());
    // Both frames would matter to a living run: the exit would end it, and the hello would make it
    // ask for the state of p1. That no such request follows shows that nothing of the run is still
    // subscribed.
    pushAndSettle(exitOf(QStringLiteral("p1"), 0) + FakeHostDaemon::helloFrame(QStringLiteral("e1"), 0, true));
    EXPECT_TRUE(daemon.requestsFor(QStringLiteral("/processes/p1")).empty());
}
