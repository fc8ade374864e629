// The project host of a server against the fake daemon over real sockets:
// the attribute cache, the host's refusals, git, processes and watches fed
// by the event stream, and the end of both when the host is lost or closed.

#include "app/Host/HostdHttpClient.h"
#include "app/Host/RemoteHost.h"
#include "core/Host/HostdFileMessages.h"
#include "core/Host/HostdProcessMessages.h"
#include "core/Host/HostFutures.h"
#include "tests/support/EventStreamSwitch.h"
#include "tests/support/FakeHostDaemon.h"
#include "tests/support/TestEnvironment.h"

#include <QThreadPool>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace remotehost_test {

using Kind = HostExistence::Kind;

// Exercises RemoteHost along two paths that meet in the host. Calls go out through HostdHttpClient
// and are settled by replies that a test queues on FakeHostDaemon beforehand; events come in as
// frames pushed into the daemon's stream, and change the cache, the processes and the watches. The
// paths run independently, so a test that depends on their order holds a reply, or counts events
// with a subscription of its own, before it asserts. The fixture opens the event stream before
// each test, and every answer has to be queued before the call that asks for it.
HostFileAttributes folder() { return HostFileAttributes(HostFileKind::Directory, 0, std::nullopt, 0755); }
HostFileAttributes file() { return HostFileAttributes(HostFileKind::File, 3, std::nullopt, 0644); }

// Waits first and reads afterwards, so a future that does not finish in time shows up as a failed
// expectation at this place. A HostError is not caught here and ends the test; failureOf is for
// calls that are expected to fail.
template <typename T> T settled(QFuture<T> future)
{
    EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }));
    return awaitHostResult(future);
}

template <typename T> QString failureOf(QFuture<T> future)
{
    EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }));
    // Only a HostError counts as the failure asked for. Any other exception leaves this function
    // and fails the test.
    try {
        awaitHostResult(future);
    } catch (const HostError& error) {
        return error.message();
    }
    // A call that succeeds gives this marker, so a comparison with an expected message fails and
    // prints what happened.
    return QStringLiteral("<no failure>");
}

// Everything a stream yields until its end.
template <typename T> struct Collected {
    std::shared_ptr<std::vector<T>> items = std::make_shared<std::vector<T>>();
    std::shared_ptr<bool> ended = std::make_shared<bool>(false);
    explicit Collected(HostStream<T>& stream)
    {
        // The callbacks own copies of the two shared pointers instead of pointing to this object,
        // so they stay valid when a Collected goes out of scope before its stream ends.
        stream.consume(nullptr, [items = items](const T& item) { items->push_back(item); }, [ended = ended] { *ended = true; });
    }
};

// Returns the frame's bytes instead of sending them, so that several frames can be joined with +
// and pushed in one piece, in a fixed order.
QByteArray event(const char* name, const Json& data)
{
    return FakeHostDaemon::eventFrame(std::nullopt, QString::fromLatin1(name), HostdWire::encode(data));
}

class RemoteHostTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test waits for events on
    // a stream that never opened.
    void SetUp() override { ASSERT_TRUE(events.open()); }

    // POST /processes answers with this process.
    void startsProcess(const QString& id)
    {
        // The id chosen here is what ties later traffic to the process: output and exit events
        // must carry it, and the state read goes to /processes/ followed by it.
        daemon.answer(QStringLiteral("/processes"), {{200, HostdWire::encode(HostdProcessStarted {id, 42}.toJson())}});
    }
    // No program is run. The path only fills the spec, and the process lives and ends by the
    // queued reply and the events pushed later, so startsProcess has to come first.
    std::shared_ptr<HostProcess> spawn(bool mergeStderr = false)
    {
        HostProcessSpec spec(QStringLiteral("/bin/true"));
        spec.mergeStderr = mergeStderr;
        return settled(host->spawn(spec));
    }
    // Events of the stream reach the host's subscribers in order: a marker
    // event after them tells when they have.
    void push(const QByteArray& frames) { daemon.pushEvents(frames); }

    // The order of these members matters: the client needs the daemon's address, the switch needs
    // the client's event stream, and the host needs the client. Destruction runs the other way, so
    // the daemon outlives everything that talks to it.
    FakeHostDaemon daemon;
    std::shared_ptr<HostdHttpClient> client = std::make_shared<HostdHttpClient>(daemon.address(), QStringLiteral("t"));
    EventStreamSwitch events {client->events(), daemon};
    std::shared_ptr<RemoteHost> host = std::make_shared<RemoteHost>(QStringLiteral("box"), client, nullptr);
};

TEST_F(RemoteHostTest, ListingsAndStatsTeachTheCache)
{
    EXPECT_EQ(host->existence(QStringLiteral("/srv/app")).kind, Kind::Unknown);
    daemon.reply(HostdRoutes::listDirectory(QStringLiteral("/srv/app")),
                 Json::array({HostFileEntry {QStringLiteral("src"), QStringLiteral("/srv/app/src"), folder()}.toJson(),
                              HostFileEntry {QStringLiteral("a.c"), QStringLiteral("/srv/app/a.c"), file()}.toJson()}));
    EXPECT_EQ(settled(host->listDirectory(QStringLiteral("/srv/app"))).size(), 2u);
    // The entry was listed without a trailing slash and is asked for with one; both spellings must
    // lead to the same cache entry.
    const HostExistence src = host->existence(QStringLiteral("/srv/app/src/"));
    EXPECT_EQ(src.kind, Kind::Exists);
    EXPECT_TRUE(src.isDirectory);
    EXPECT_FALSE(host->existence(QStringLiteral("/srv/app/a.c")).isDirectory);
    // A listing teaches the cache about the entries in it, not about the folder that was listed.
    EXPECT_EQ(host->existence(QStringLiteral("/srv/app")).kind, Kind::Unknown);
    EXPECT_EQ(host->cachedAttributes(QStringLiteral("/srv/app/a.c"))->size, 3);

    // A not-found reply is knowledge too: the call fails, but the cache now holds the path as
    // missing instead of unknown.
    daemon.refuse(HostdRoutes::stat(QStringLiteral("/srv/app/gone")), HostError::notFound(QStringLiteral("/srv/app/gone")));
    EXPECT_FALSE(failureOf(host->stat(QStringLiteral("/srv/app/gone"))).isEmpty());
    EXPECT_EQ(host->existence(QStringLiteral("/srv/app/gone")).kind, Kind::Missing);
    // A refusal for lack of permission says nothing about whether the path exists, so what the
    // listing taught about src has to survive it.
    daemon.refuse(HostdRoutes::stat(QStringLiteral("/srv/app/src")), HostError::permissionDenied(QStringLiteral("/srv/app/src")));
    EXPECT_FALSE(failureOf(host->stat(QStringLiteral("/srv/app/src"))).isEmpty());
    EXPECT_EQ(host->existence(QStringLiteral("/srv/app/src")).kind, Kind::Exists);

    // After a move the source is known to be gone, while the old attributes of the destination no
    // longer hold. The first becomes Missing and the second falls back to Unknown.
    daemon.reply(HostdRoutes::moveItem(QStringLiteral("/srv/app/a.c"), QStringLiteral("/srv/app/src")), Json::object());
    settled(host->moveItem(QStringLiteral("/srv/app/a.c"), QStringLiteral("/srv/app/src")));
    EXPECT_EQ(host->existence(QStringLiteral("/srv/app/a.c")).kind, Kind::Missing);
    EXPECT_EQ(host->existence(QStringLiteral("/srv/app/src")).kind, Kind::Unknown);
}

TEST_F(RemoteHostTest, ChangeEventsDropThePathItsParentAndAllBelow)
{
    // Each path stands in a different relation to the changed /srv/app/src: its parent, the path
    // itself, a child, a sibling and a grandparent. The sibling srcx begins with the same
    // characters, so a plain prefix comparison without the separating slash would drop it wrongly.
    for (const char* path : {"/srv/app", "/srv/app/src", "/srv/app/src/main.c", "/srv/app/srcx", "/srv"}) {
        daemon.reply(HostdRoutes::stat(QString::fromLatin1(path)), file().toJson());
        settled(host->stat(QString::fromLatin1(path)));
    }
    // No watch with the id w9 was started here, so the cache must react to every change event and
    // not just to those of watches it knows.
    push(event(HostdEventName::fsChanged, HostdFSChangedEvent {QStringLiteral("w9"), QStringLiteral("/srv/app/src"), 1}.toJson()));
    ASSERT_TRUE(waitUntil([&] { return host->existence(QStringLiteral("/srv/app/src")).kind == Kind::Unknown; }));
    EXPECT_EQ(host->existence(QStringLiteral("/srv/app")).kind, Kind::Unknown);
    EXPECT_EQ(host->existence(QStringLiteral("/srv/app/src/main.c")).kind, Kind::Unknown);
    EXPECT_EQ(host->existence(QStringLiteral("/srv/app/srcx")).kind, Kind::Exists);
    EXPECT_EQ(host->existence(QStringLiteral("/srv")).kind, Kind::Exists);
    // This payload lacks the fields of a change event. It must neither upset the cache nor keep
    // the next event from being handled.
    push(event(HostdEventName::fsChanged, Json {{"nonsense", 1}}));
    // The root is a special case for the rule that all below is dropped: adding a slash to it
    // gives "//", with which none of the cached paths begins.
    push(event(HostdEventName::fsChanged, HostdFSChangedEvent {QStringLiteral("w9"), QStringLiteral("/"), 1}.toJson()));
    EXPECT_TRUE(waitUntil([&] {
        return host->existence(QStringLiteral("/srv")).kind == Kind::Unknown
            && host->existence(QStringLiteral("/srv/app/srcx")).kind == Kind::Unknown;
    }));
}

TEST_F(RemoteHostTest, ReadsRangesRefusesWhatAServerCannotAndAnswersGit)
{
    // A range runs from its first number up to but not including its second, so {100, 100} has the
    // length 100 - 100 = 0. It is still sent as a request with length=0, not as a read of the
    // whole file.
    daemon.answer(HostdRoutes::readFile(QStringLiteral("/srv/a"), HostByteRange {100, 100}), {{200, QByteArray()}});
    EXPECT_TRUE(settled(host->readFile(QStringLiteral("/srv/a"), HostByteRange {100, 100})).isEmpty());
    EXPECT_TRUE(daemon.received().back().request.target.endsWith(QLatin1String("offset=100&length=0")))
        << daemon.received().back().request.target.toStdString();

    // The count before the refusals is compared with the count after them: both calls must fail in
    // the host itself, without a request to the daemon.
    const size_t asked = daemon.received().size();
    EXPECT_EQ(failureOf(host->openPTY(HostPTYSpec(QStringLiteral("/bin/sh")))), QStringLiteral("PTY over hostd is Phase 5"));
    EXPECT_EQ(failureOf(host->forwardPort(3000, std::nullopt)), QStringLiteral("port forwarding needs an ssh connection"));
    EXPECT_EQ(daemon.received().size(), asked);

    const HostdRoute git = HostdRoutes::git({QStringLiteral("status")}, QStringLiteral("/srv/app"), {});
    // A git command that exits with 1 is a result and not a failed call. The future succeeds and
    // hands over the exit code and the error text, and the caller judges them.
    daemon.reply(git, HostdGitResponse {1, "out", "fatal"}.toJson());
    const HostGitResult result = settled(host->git({QStringLiteral("status")}, QStringLiteral("/srv/app"), {}));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.stderr, "fatal");
}

TEST_F(RemoteHostTest, CallsFromOtherThreadsReachTheClientOnItsOwn)
{
    daemon.reply(HostdRoutes::stat(QStringLiteral("/srv/x")), folder().toJson());
    // The pool thread blocks until its answer is there, while this thread keeps waiting in
    // settled. The lambda holds its own shared pointer to the host, so the host lives as long as
    // the call does.
    QFuture<HostFileAttributes> asked = runOnPool([host = host] { return awaitHostResult(host->stat(QStringLiteral("/srv/x"))); });
    EXPECT_EQ(settled(asked).kind, HostFileKind::Directory);
}

TEST_F(RemoteHostTest, OutputAndExitBeforeTheStartReplyAreDelivered)
{
    QObject context;
    int seen = 0;
    // Counts every event the client hands out, whichever process it concerns, which is how the
    // test knows that all four frames have been delivered.
    HostdEventSubscription witness = client->events().subscribe(&context, [&](const HostdEvent&) { ++seen; });
    daemon.hold(QStringLiteral("/processes"));
    startsProcess(QStringLiteral("p1"));
    HostProcessSpec spec(QStringLiteral("/bin/echo"));
    QFuture<std::shared_ptr<HostProcess>> started = host->spawn(spec);
    // The request has to be at the daemon before the events are pushed, so that they fall between
    // the request and its held reply.
    ASSERT_TRUE(waitUntil([&] { return !daemon.requestsFor(QStringLiteral("/processes")).empty(); }));
    // The host cannot know yet which id its new process will get, so it has to keep events for ids
    // it has not met. Of these four, the output of p2 must not leak into p1, and the second exit
    // must not replace the first: the status stays at code 3 with reason Exit, not 9 with Signal.
    push(event(HostdEventName::processOutput, HostdProcessOutputEvent {QStringLiteral("p1"), QStringLiteral("stdout"), "hi"}.toJson())
         + event(HostdEventName::processOutput, HostdProcessOutputEvent {QStringLiteral("p2"), QStringLiteral("stdout"), "no"}.toJson())
         + event(HostdEventName::processExit, HostdProcessExitEvent {QStringLiteral("p1"), 3, QStringLiteral("exit")}.toJson())
         + event(HostdEventName::processExit, HostdProcessExitEvent {QStringLiteral("p1"), 9, QStringLiteral("signal")}.toJson()));
    // Every frame has reached the host's subscribers before the reply does.
    ASSERT_TRUE(waitUntil([&] { return seen == 4; }));
    daemon.release(QStringLiteral("/processes"));
    const std::shared_ptr<HostProcess> process = settled(started);
    // The consumer is attached after the output and the exit have arrived, so the stream must have
    // kept both for it.
    Collected<QByteArray> out(*process->stdout());
    const HostExitStatus status = settled(process->wait());
    EXPECT_EQ(status.code, 3);
    EXPECT_EQ(status.reason, HostExitStatus::Reason::Exit);
    EXPECT_TRUE(waitUntil([&] { return *out.ended; }));
    EXPECT_EQ(*out.items, std::vector<QByteArray> {"hi"});
}

TEST_F(RemoteHostTest, MergedStderrWaitersAndOneStateReadAfterResyncs)
{
    startsProcess(QStringLiteral("p1"));
    const std::shared_ptr<HostProcess> process = spawn(true);
    Collected<QByteArray> out(*process->stdout());
    Collected<QByteArray> err(*process->stderr());
    std::vector<QFuture<HostExitStatus>> waiters {process->wait(), process->wait(), process->wait()};
    QObject context;
    int resyncs = 0;
    HostdEventSubscription witness = client->events().subscribe(&context, [&](const HostdEvent& event) {
        resyncs += event.name == QLatin1String(HostdEventName::resync);
    });
    // The state read reports an exit the process never heard of through an event. This is how a
    // process learns of an end that fell into a gap of the stream.
    daemon.answer(QStringLiteral("/processes/p1"),
                  {{200, HostdWire::encode(HostdProcessState {QStringLiteral("p1"), 42, HostdExit {0, QStringLiteral("exit")}}.toJson())}});
    daemon.hold(QStringLiteral("/processes/p1"));
    // The output is marked stderr but must appear on stdout, because the process was started with
    // merged streams. The two hello frames after it each cause a resync.
    push(event(HostdEventName::processOutput, HostdProcessOutputEvent {QStringLiteral("p1"), QStringLiteral("stderr"), "oops"}.toJson())
         + FakeHostDaemon::helloFrame(QStringLiteral("e1"), 0, true) + FakeHostDaemon::helloFrame(QStringLiteral("e1"), 0, true));
    // Both resyncs reach the process while its state read waits.
    ASSERT_TRUE(waitUntil([&] { return resyncs == 2 && !daemon.requestsFor(QStringLiteral("/processes/p1")).empty(); }));
    EXPECT_FALSE(waiters[0].isFinished());
    daemon.release(QStringLiteral("/processes/p1"));
    for (QFuture<HostExitStatus>& waiter : waiters)
        EXPECT_EQ(settled(waiter).code, 0);
    // Two resyncs arrived, yet one request was made: the second found a state read already under
    // way and did not start another.
    EXPECT_EQ(daemon.requestsFor(QStringLiteral("/processes/p1")).size(), 1u);
    EXPECT_EQ(*out.items, std::vector<QByteArray> {"oops"});
    EXPECT_TRUE(waitUntil([&] { return *err.ended; }));
    EXPECT_TRUE(err.items->empty());
    // A wait that begins after the end gets the same status as those that were waiting when it
    // came.
    EXPECT_EQ(settled(process->wait()).code, 0);
}

TEST_F(RemoteHostTest, TheFourthReconnectionAttemptLosesTheHost)
{
    startsProcess(QStringLiteral("p1"));
    const std::shared_ptr<HostProcess> first = spawn();
    daemon.answer(QStringLiteral("/fs/watch"), {{200, HostdWire::encode(HostdWatchStarted {QStringLiteral("w1")}.toJson())}});
    const std::shared_ptr<HostWatchSubscription> watch
        = settled(host->watch(QStringLiteral("/srv/app"), HostWatchEvents::Write, true));
    Collected<HostWatchEvent> changes(*watch->events());
    QFuture<HostExitStatus> ended = first->wait();

    // Every attempt to reconnect fails at once.
    daemon.streamEvents({{{}, true}});
    // After this drop the loop's two resumes take the attempt count to 2 and 3, and at 3 the
    // process and the watch must still be alive. The next resume makes it 4, and that ends both.
    ASSERT_TRUE(events.drop());
    for (int attempt = 2; attempt <= 3; ++attempt) {
        events.resume();
        ASSERT_TRUE(waitUntil([&] { return client->events().state().attempt == attempt; }));
    }
    EXPECT_FALSE(ended.isFinished());
    EXPECT_FALSE(*changes.ended);

    events.resume();
    ASSERT_TRUE(waitUntil([&] { return client->events().state().attempt == 4; }));
    const HostExitStatus status = settled(ended);
    EXPECT_EQ(status.code, -1);
    EXPECT_EQ(status.reason, HostExitStatus::Reason::HostLost);
    EXPECT_TRUE(waitUntil([&] { return *changes.ended; }));

    // The host is not closed: a later process starts and ends only at the next loss.
    startsProcess(QStringLiteral("p2"));
    const std::shared_ptr<HostProcess> second = spawn();
    QFuture<HostExitStatus> secondEnded = second->wait();
    EXPECT_FALSE(secondEnded.isFinished());
    // The attempt count goes on from 4 to 5 and is not started again by the loss, so a single
    // further attempt is enough to end the new process.
    events.resume();
    ASSERT_TRUE(waitUntil([&] { return client->events().state().attempt == 5; }));
    EXPECT_EQ(settled(secondEnded).reason, HostExitStatus::Reason::HostLost);
}

TEST_F(RemoteHostTest, AfterCloseProcessesEndAtOnceAndTheCacheIsEmpty)
{
    daemon.reply(HostdRoutes::stat(QStringLiteral("/srv")), folder().toJson());
    settled(host->stat(QStringLiteral("/srv")));
    startsProcess(QStringLiteral("p1"));
    const std::shared_ptr<HostProcess> running = spawn();
    QFuture<HostExitStatus> ended = running->wait();
    host->close();
    EXPECT_EQ(settled(ended).reason, HostExitStatus::Reason::HostLost);
    EXPECT_EQ(host->existence(QStringLiteral("/srv")).kind, Kind::Unknown);
    // Spawning on a closed host still yields a process object instead of an error. Its wait is
    // checked for being finished before anything has had time to happen, so the end must already
    // be there when the process is handed over.
    const std::shared_ptr<HostProcess> late = spawn();
    EXPECT_TRUE(late->wait().isFinished());
    EXPECT_EQ(settled(late->wait()).code, -1);
}

TEST_F(RemoteHostTest, AWatchYieldsItsOwnChangesAndCancelEndsItAtOnce)
{
    daemon.answer(QStringLiteral("/fs/watch"), {{200, HostdWire::encode(HostdWatchStarted {QStringLiteral("w1")}.toJson())}});
    const std::shared_ptr<HostWatchSubscription> watch
        = settled(host->watch(QStringLiteral("/srv/app"), HostWatchEvents::Write, true));
    Collected<HostWatchEvent> changes(*watch->events());
    // The foreign change is sent first. Once the change of w1 has arrived, that of w2 would have
    // arrived too, so a list with exactly one item proves that it was filtered out.
    push(event(HostdEventName::fsChanged, HostdFSChangedEvent {QStringLiteral("w2"), QStringLiteral("/srv/other"), 1}.toJson())
         + event(HostdEventName::fsChanged, HostdFSChangedEvent {QStringLiteral("w1"), QStringLiteral("/srv/app/a"), 4}.toJson()));
    ASSERT_TRUE(waitUntil([&] { return !changes.items->empty(); }));
    EXPECT_EQ(*changes.items, (std::vector<HostWatchEvent> {{QStringLiteral("/srv/app/a"), 4}}));

    // With the reply to the DELETE held back, cancel can only finish at once if it does not wait
    // for the daemon. The stream's end is checked before any further waiting for the same reason.
    daemon.hold(QStringLiteral("/fs/watch/w1"));
    QFuture<void> cancelled = watch->cancel();
    EXPECT_TRUE(cancelled.isFinished());
    EXPECT_TRUE(*changes.ended);
    ASSERT_TRUE(waitUntil([&] { return !daemon.requestsFor(QStringLiteral("/fs/watch/w1")).empty(); }));
    EXPECT_EQ(daemon.requestsFor(QStringLiteral("/fs/watch/w1"))[0].request.method, "DELETE");
}

} // namespace remotehost_test
