/*
 * Runs real child processes through the local host and checks their output, exit status, limits
 * and clean-up. Two routes are covered: spawn() gives a live process whose streams, stdin and
 * signals the test handles itself, while run() and runBlocking() collect everything and return one
 * result. Many scripts leave a grandchild behind on purpose, because it inherits the output pipes
 * and can outlive the shell. Time bounds are kept loose to allow for a busy machine, and anything
 * that happens shortly after an exit is polled for. Two tests leave the local host aside, one
 * driving the pipe reader directly and one looking at the spec a relay host is given.
 */
#include "core/Host/LocalHost.h"
#include "core/Host/LocalPipeReader.h"
#include "tests/core/Host/HostTestSupport.h"
#include "tests/support/RelayHost.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <mutex>
#include <unistd.h>

using namespace mirovanti;
using test::await;
using test::expectHostError;
using StreamCollector = test::StreamCollector<QByteArray>;
using namespace std::chrono_literals;

namespace {

// Wraps a script in /bin/sh -c. A script that begins with exec replaces the shell, so the pid and
// signals then belong to the named program itself.
HostProcessSpec shell(const QString& script)
{
    HostProcessSpec spec(QStringLiteral("/bin/sh"));
    spec.arguments = { QStringLiteral("-c"), script };
    return spec;
}

} // namespace

// The sleep inherits the shell's stdout, so the pipe would reach its natural end only after 3 s.
// The exit status must arrive without waiting for that, and the stream is then ended after a short
// drain.
TEST(LocalHostProcesses, ABackgroundGrandchildDoesNotHoldTheOutputOpen)
{
    QElapsedTimer clock;
    clock.start();
    const auto process = await(LocalHost::shared().spawn(shell(QStringLiteral("sleep 3 & echo hi"))));
    const StreamCollector out(process->stdout());
    const HostExitStatus status = await(process->wait());
    // Taken before waiting for the stream, so that the exit and the end of output can be timed
    // apart.
    const qint64 exited = clock.elapsed();
    EXPECT_EQ(status, (HostExitStatus { 0, HostExitStatus::Reason::Exit }));
    EXPECT_LT(exited, 1000);
    ASSERT_TRUE(test::waitUntil([&] { return out.ended(); }));
    // The output ends about 0.2 s after the process, though the grandchild still has it.
    const qint64 ended = clock.elapsed();
    EXPECT_GE(ended - exited, 100);
    EXPECT_LE(ended - exited, 1000);
    EXPECT_EQ(out.bytes(), QByteArray("hi\n"));
    EXPECT_TRUE(test::waitUntil([&] { return process->stderr()->isFinished(); }));
}

// A blocking run has to return whole output in one go, so it waits longer for stragglers than a
// spawned process does. The bounds lie around two seconds, well short of the 5 s the grandchild
// would hold the pipe.
TEST(LocalHostProcesses, BlockingRunDrainsABackgroundGrandchildForTwoSeconds)
{
    QElapsedTimer clock;
    clock.start();
    const HostProcessResult result = LocalHost::shared().runBlocking(shell(QStringLiteral("sleep 5 & echo hi")));
    EXPECT_GE(clock.elapsed(), 1500);
    EXPECT_LT(clock.elapsed(), 3500);
    EXPECT_EQ(result.stdout, QByteArray("hi\n"));
    EXPECT_EQ(result.status, (HostExitStatus { 0, HostExitStatus::Reason::Exit }));
}

TEST(LocalHostProcesses, AReaderThatRunsOnlyAfterItsDeadlineStillTakesWhatWasWritten)
{
    // A busy machine may run the reader's thread only once its drain time is
    // over; the writer (a grandchild, say) still holds its end.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const QByteArray written("all of it, written before the end\n");
    // The text is far smaller than a pipe's buffer, so this write completes although nobody is
    // reading yet.
    ASSERT_EQ(::write(ends[1], written.constData(), size_t(written.size())), written.size());
    // The chunk callback runs on the reader's thread, so the buffer is shared and needs a lock.
    std::mutex lock;
    QByteArray read;
    const auto reader = LocalPipeReader::start(
        ends[0],
        [&](const QByteArray& chunk) {
            std::lock_guard guard(lock);
            read += chunk;
        },
        [] {});
    // The deadline is already a second past when it is set. The reader must still empty the pipe
    // before it gives up, and waitEnded() must return although the write end stays open until the
    // line after it.
    reader->setDeadline(LocalPipeReader::Clock::now() - 1s);
    reader->waitEnded();
    ::close(ends[1]);
    std::lock_guard guard(lock);
    EXPECT_EQ(read, written);
}

TEST(LocalHostProcesses, ATimedOutChildThatIgnoresTermIsKilledWithItsGroup)
{
    // An ignored signal stays ignored in programs started later, so neither the shell nor the
    // sleep reacts to TERM. The script prints the pid of the sleep so that the test can see
    // whether the whole group ended.
    HostProcessSpec spec = shell(QStringLiteral("trap '' TERM; sleep 30 & echo $!; wait"));
    spec.timeout = 1s;
    QElapsedTimer clock;
    clock.start();
    const auto process = await(LocalHost::shared().spawn(spec));
    const StreamCollector out(process->stdout());
    ASSERT_TRUE(test::waitUntil([&] { return out.bytes().endsWith('\n'); }));
    const qint32 grandchild = out.bytes().trimmed().toInt();
    ASSERT_GT(grandchild, 0);

    const HostExitStatus status = await(process->wait());
    EXPECT_EQ(status, (HostExitStatus { SIGKILL, HostExitStatus::Reason::TimedOut }));
    // The limit of 1 s and the grace between TERM and KILL add up to about 3 s. An earlier end
    // would mean that the child was not given its grace.
    EXPECT_GE(clock.elapsed(), 2800);
    EXPECT_LT(clock.elapsed(), 4500);
    EXPECT_TRUE(test::waitUntil([&] { return test::processGone(grandchild); }));
}

// The status keeps the signal that really ended the child, SIGTERM, with TimedOut as the reason.
// The 2 s bound shows that a child which obeys is not made to sit out the grace period.
TEST(LocalHostProcesses, ATimedOutChildThatObeysTermEndsWithIt)
{
    HostProcessSpec spec = shell(QStringLiteral("exec sleep 30"));
    spec.timeout = 300ms;
    QElapsedTimer clock;
    clock.start();
    const auto process = await(LocalHost::shared().spawn(spec));
    EXPECT_EQ(await(process->wait()), (HostExitStatus { SIGTERM, HostExitStatus::Reason::TimedOut }));
    EXPECT_LT(clock.elapsed(), 2000);
}

TEST(LocalHostProcesses, SignalsAndWaiters)
{
    const auto process = await(LocalHost::shared().spawn(shell(QStringLiteral("exec sleep 30"))));
    ASSERT_TRUE(process->pid().has_value());
    // 36 characters is the length of a UUID written with hyphens and without braces.
    EXPECT_EQ(process->id().size(), 36);
    // Both futures are taken before the signal is sent, so one exit has to answer several waiters.
    const QFuture<HostExitStatus> first = process->wait();
    const QFuture<HostExitStatus> second = process->wait();
    await(process->signal(HostSignal::Terminate));
    const HostExitStatus ended { SIGTERM, HostExitStatus::Reason::Signal };
    EXPECT_EQ(await(first), ended);
    EXPECT_EQ(await(second), ended);
    await(process->signal(HostSignal::Kill)); // after the end: nothing
    // A wait that begins after the end gets the recorded status. The late Kill above must not have
    // changed it from SIGTERM.
    EXPECT_EQ(await(process->wait()), ended);

    // A signal from outside the program.
    const auto other = await(LocalHost::shared().spawn(shell(QStringLiteral("exec sleep 30"))));
    ::kill(*other->pid(), SIGKILL);
    // A signal sent behind the host's back is reported in the same way as one sent through
    // signal().
    EXPECT_EQ(await(other->wait()), (HostExitStatus { SIGKILL, HostExitStatus::Reason::Signal }));
}

// An empty write is allowed and does not close the pipe, and a second close does nothing more.
// Only closing lets cat see the end of its input and exit.
TEST(LocalHostProcesses, StdinPipe)
{
    HostProcessSpec spec(QStringLiteral("cat"));
    spec.stdin = HostStdin::Pipe;
    const auto process = await(LocalHost::shared().spawn(spec));
    const StreamCollector out(process->stdout());
    await(process->writeStdin("abc"));
    await(process->writeStdin({}));
    await(process->closeStdin());
    await(process->closeStdin());
    // cat ends only when its input does.
    EXPECT_EQ(await(process->wait()), (HostExitStatus { 0, HostExitStatus::Reason::Exit }));
    ASSERT_TRUE(test::waitUntil([&] { return out.ended(); }));
    EXPECT_EQ(out.bytes(), QByteArray("abc"));

    // A write after closing fails with the same error as a write to a process that never had a
    // pipe, so callers cannot tell the two apart by the error.
    const HostError notPiped = HostError::unsupported(QStringLiteral("stdin not piped"));
    expectHostError([&] { await(process->writeStdin("late")); }, notPiped);
    const auto withoutInput = await(LocalHost::shared().spawn(shell(QStringLiteral("exec sleep 30"))));
    expectHostError([&] { await(withoutInput->writeStdin("x")); }, notPiped);
    // Ends the sleep now, as it would otherwise run on for up to 30 s.
    await(withoutInput->signal(HostSignal::Kill));
}

// With merging on, both outputs go into one pipe, which keeps the order in which the shell wrote
// them. The separate error stream still exists but has ended by the time it is first looked at, so
// a collector on it does not hang.
TEST(LocalHostProcesses, MergedStderrArrivesOnStdout)
{
    HostProcessSpec spec = shell(QStringLiteral("echo out; echo err >&2"));
    spec.mergeStderr = true;
    const auto process = await(LocalHost::shared().spawn(spec));
    const StreamCollector out(process->stdout());
    const StreamCollector err(process->stderr());
    EXPECT_TRUE(err.ended());
    await(process->wait());
    ASSERT_TRUE(test::waitUntil([&] { return out.ended(); }));
    EXPECT_EQ(out.bytes(), QByteArray("out\nerr\n"));
    EXPECT_TRUE(err.items().empty());
}

TEST(LocalHostProcesses, PreparesTheChildAsTheSpecSays)
{
    QTemporaryDir folder;
    QFile script(folder.filePath(QStringLiteral("hello")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho \"hello $GREETING\"\n");
    // Closing writes out the buffered text. It also has to come before the launch, since Linux can
    // refuse to execute a file that is open for writing.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("MIROVANTI_TEST_INHERITED", "inherited");
    // This value must lose to the one in a spec. If "from the program" showed up in an output, the
    // spec's variables would not have been laid over the inherited ones.
    qputenv("GREETING", "from the program");

    // Each row pairs a spec with the exact stdout it should give. The immediately called lambdas
    // allow a spec to be filled in step by step inside the table.
    const struct {
        const char* name;
        HostProcessSpec spec;
        QByteArray output;
    } cases[] = {
        // A bare name is found on the child's own search path, through /usr/bin/env.
        { "bare name",
            [&] {
                HostProcessSpec spec(QStringLiteral("hello"));
                spec.environment = { { QStringLiteral("PATH"), folder.path() },
                    { QStringLiteral("GREETING"), QStringLiteral("world") } };
                // PATH now holds only the temporary folder, so "hello" can be found nowhere else.
                // The script still works because its interpreter has a full path and echo is built
                // into the shell.
                spec.inheritEnvironment = false;
                return spec;
            }(),
            "hello world\n" },
        { "argv[0] of a bare name",
            [] {
                HostProcessSpec spec(QStringLiteral("sh"));
                spec.arguments = { QStringLiteral("-c"), QStringLiteral("echo $0") };
                return spec;
            }(),
            "sh\n" },
        { "argv[0] of a path",
            [] {
                HostProcessSpec spec(QStringLiteral("/bin/sh"));
                spec.arguments = { QStringLiteral("-c"), QStringLiteral("echo $0") };
                return spec;
            }(),
            "/bin/sh\n" },
        { "inherited and laid over",
            [] {
                HostProcessSpec spec = shell(QStringLiteral("echo \"$MIROVANTI_TEST_INHERITED $GREETING\""));
                spec.environment = { { QStringLiteral("GREETING"), QStringLiteral("from the spec") } };
                return spec;
            }(),
            "inherited from the spec\n" },
        { "not inherited",
            [] {
                // The variable is set in the program, so empty brackets prove that nothing was
                // passed on.
                HostProcessSpec spec = shell(QStringLiteral("echo \"[$MIROVANTI_TEST_INHERITED]\""));
                spec.inheritEnvironment = false;
                return spec;
            }(),
            "[]\n" },
        { "working folder",
            [&] {
                HostProcessSpec spec = shell(QStringLiteral("pwd"));
                spec.workingDirectory = folder.path();
                return spec;
            }(),
            folder.path().toUtf8() + '\n' },
        { "stdin is the null device", [] { return shell(QStringLiteral("cat; echo done")); }(), "done\n" },
    };
    // Both ways of running prepare the child alike, so one expected output serves for the two.
    for (const auto& c : cases) {
        EXPECT_EQ(LocalHost::shared().runBlocking(c.spec).stdout, c.output) << c.name;
        EXPECT_EQ(await(LocalHost::shared().run(c.spec)).stdout, c.output) << c.name;
    }
}

TEST(LocalHostProcesses, LaunchFailuresAreTransportErrorsAndLeakNothing)
{
    const HostError missing
        = HostError::transport(QStringLiteral("Could not start /no/such/tool: No such file or directory"));
    HostProcessSpec spec(QStringLiteral("/no/such/tool"));
    spec.stdin = HostStdin::Pipe;
    // The first launch starts the host's process thread, which keeps descriptors of its own.
    expectHostError([&] { await(LocalHost::shared().spawn(spec)); }, missing);
    // Counted after the first failure, so that descriptors opened once for the process thread are
    // not mistaken for a leak.
    const qsizetype before = test::openDescriptorCount();
    expectHostError([&] { await(LocalHost::shared().spawn(spec)); }, missing);
    expectHostError([&] { LocalHost::shared().runBlocking(spec); }, missing);
    // The same failure is expected with a time limit set: a launch that never happened must not be
    // reported as a timeout.
    spec.timeout = 1s;
    expectHostError([&] { LocalHost::shared().runBlocking(spec); }, missing);
    expectHostError([&] { await(LocalHost::shared().run(spec)); }, missing);

    // The program itself exists here; the folder is what is missing. The system's error text is
    // the same in both cases, so the message has to name the folder to tell them apart.
    HostProcessSpec elsewhere(QStringLiteral("/bin/true"));
    elsewhere.workingDirectory = QStringLiteral("/no/such/folder");
    expectHostError([&] { await(LocalHost::shared().spawn(elsewhere)); },
        HostError::transport(
            QStringLiteral("Could not start /bin/true in /no/such/folder: No such file or directory")));
    // Keepers of earlier tests may leave meanwhile, their pipes closed by the reaper.
    EXPECT_LE(test::openDescriptorCount(), before);
}

TEST(LocalHostProcesses, BlockingRunsCollectBothOutputsWhole)
{
    // 200000 bytes are more than a Linux pipe holds by default, so the child blocks unless its
    // output is read while it runs.
    HostProcessSpec spec = shell(QStringLiteral("head -c 200000 /dev/zero | tr '\\0' o; echo err >&2"));
    spec.timeout = 10s;
    const HostProcessResult result = LocalHost::shared().runBlocking(spec);
    EXPECT_EQ(result.status, (HostExitStatus { 0, HostExitStatus::Reason::Exit }));
    // Compared inside EXPECT_TRUE so that a failure prints the size and not 200000 characters.
    EXPECT_TRUE(result.stdout == QByteArray(200000, 'o')) << result.stdout.size() << " bytes";
    EXPECT_EQ(result.stderr, QByteArray("err\n"));

    spec.mergeStderr = true;
    // 200000 bytes of output and the 4 bytes of "err" with its newline give 200004.
    EXPECT_EQ(LocalHost::shared().runBlocking(spec).stdout.size(), 200004);
}

// Past its time limit or its output cap a run fails and says so, and what it
// started is gone with it; one within both answers whole.
TEST(LocalHostProcesses, RunsPastTheirLimitsFailWithTheirTreeEnded)
{
    QTemporaryDir folder;
    const QString pidFile = folder.filePath(QStringLiteral("pid"));
    // A child that ignores TERM and leaves a grandchild behind it, whose pid it writes down.
    HostProcessSpec stubborn = shell(QStringLiteral("trap '' TERM; sleep 30 & echo $! > '%1'; wait").arg(pidFile));
    // TERM is sent after 300 ms and ignored, and KILL follows 100 ms later. The short grace keeps
    // these rounds quick.
    stubborn.timeout = 300ms;
    stubborn.killGrace = 100ms;
    // The grandchild's pid is written before the flood begins, so it is on disk by the time the
    // cap stops the run.
    HostProcessSpec flood = shell(QStringLiteral("sleep 30 & echo $! > '%1'; head -c %2 /dev/zero; wait")
                                      .arg(pidFile)
                                      .arg(defaultRunOutputLimit + 1));
    // The cap counts for standard error as well: 1001 bytes there against a limit of 1000 must
    // fail.
    HostProcessSpec named = shell(QStringLiteral("head -c 1001 /dev/zero >&2"));
    named.outputLimit = 1000;
    // Exactly 1000 bytes with a limit of 1000 is still allowed; the run fails only from the next
    // byte on.
    HostProcessSpec exact = shell(QStringLiteral("head -c 1000 /dev/zero"));
    exact.outputLimit = 1000;
    struct Case {
        const char* name;
        HostProcessSpec spec;
        // No value means that the run should succeed.
        std::optional<HostError> failure;
        // Tells whether the script writes a pid file; the others have no grandchild to look for.
        bool leavesGrandchild;
    };
    const Case cases[] = {
        { "time limit", stubborn, HostError::ranPastTimeLimit(QStringLiteral("sh"), 300ms), true },
        { "default cap", flood, HostError::printedPastLimit(QStringLiteral("sh"), defaultRunOutputLimit), true },
        { "named cap, on standard error", named, HostError::printedPastLimit(QStringLiteral("sh"), 1000), false },
        { "exactly the cap", exact, std::nullopt, false },
    };
    for (const Case& c : cases) {
        for (const bool blocking : { true, false }) {
            SCOPED_TRACE(std::string(c.name) + (blocking ? ", blocking" : ", asynchronous"));
            QFile::remove(pidFile);
            const auto run = [&] {
                return blocking ? LocalHost::shared().runBlocking(c.spec) : await(LocalHost::shared().run(c.spec));
            };
            if (!c.failure) {
                // The only row without a failure is the one that prints exactly its cap, which is
                // where the 1000 comes from.
                EXPECT_EQ(run().stdout.size(), 1000);
                continue;
            }
            expectHostError(run, *c.failure);
            if (!c.leavesGrandchild)
                continue;
            QFile written(pidFile);
            ASSERT_TRUE(written.open(QIODevice::ReadOnly));
            const qint32 grandchild = written.readAll().trimmed().toInt();
            ASSERT_GT(grandchild, 0);
            // The grandchild would sleep for 30 s on its own, so its early end shows that the
            // limit took the whole group down and not just the shell.
            EXPECT_TRUE(test::waitUntil([&] { return test::processGone(grandchild); }));
        }
    }
}

// The optional fields stay empty on a plain spec, and the defaults come in only through
// runTimeLimit() and runOutputLimit(). This lets spawn() leave a process unlimited while a run is
// bounded.
TEST(LocalHostProcesses, ARunWithoutNamedLimitsHasTheDefaultOnes)
{
    const HostProcessSpec plain(QStringLiteral("/bin/true"));
    EXPECT_FALSE(plain.timeout.has_value()) << "a spawned process lives as long as it likes";
    EXPECT_EQ(plain.runTimeLimit(), 60s);
    // 64 * 1024 * 1024 is 67108864 bytes, or 64 MiB.
    EXPECT_EQ(plain.runOutputLimit(), 64 * 1024 * 1024);
    HostProcessSpec named = plain;
    // A named limit replaces the default even when it is longer, as 10 minutes is against 60 s.
    named.timeout = 10min;
    named.outputLimit = 1;
    EXPECT_EQ(named.runTimeLimit(), 10min);
    EXPECT_EQ(named.runOutputLimit(), 1);

    // What run() hands the host's spawn: the default limit, in a group of its own.
    test::RelayHost relay;
    std::vector<HostProcessSpec> spawned;
    // The hook records each spec just before it is spawned, which shows what run() changed in its
    // copy.
    relay.beforeSpawn = [&](const HostProcessSpec& spec) { spawned.push_back(spec); };
    HostProcessSpec ungrouped = plain;
    // Turned off on purpose: run() must switch it on again, since ending a run at its limit has to
    // reach what the child started.
    ungrouped.killProcessGroup = false;
    await(relay.run(ungrouped));
    ASSERT_EQ(spawned.size(), 1u);
    EXPECT_EQ(spawned[0].timeout, std::optional(60s));
    EXPECT_TRUE(spawned[0].killProcessGroup);
}

// The name is what error messages show. It is the last part of the program's path, and for git the
// subcommand is added.
TEST(LocalHostProcesses, ARunIsNamedByItsProgramAndGitsSubcommand)
{
    const auto named = [](const QString& executable, const QStringList& arguments) {
        HostProcessSpec spec(executable);
        spec.arguments = arguments;
        return spec.commandName();
    };
    EXPECT_EQ(named(QStringLiteral("/bin/sh"), { "-c", "true" }), QStringLiteral("sh"));
    // env and its assignments are skipped, so "A=b gh pr" gives "gh". "pr" is left out because
    // only git has its subcommand named.
    EXPECT_EQ(named(QStringLiteral("/usr/bin/env"), { "A=b", "gh", "pr" }), QStringLiteral("gh"));
    // Options before the subcommand are passed over: -C and -c along with their values, --no-pager
    // alone. The first word left is "status".
    EXPECT_EQ(LocalHost::gitSpec({ "-C", "/x", "-c", "a=b", "--no-pager", "status", "-z" }, {}, {}).commandName(),
        QStringLiteral("git status"));
    // With options alone there is no subcommand, so the name is just "git".
    EXPECT_EQ(named(QStringLiteral("/usr/bin/git"), { "--version" }), QStringLiteral("git"));
}

// The first pipeline runs in the background so that both outputs fill together. Reading one to its
// end before the other would leave the child stuck on a full pipe.
TEST(LocalHostProcesses, RunCollectsBothOutputsWithoutInput)
{
    // More than a pipe holds, on both outputs at once.
    const HostProcessResult both = await(LocalHost::shared().run(shell(
        QStringLiteral("head -c 300000 /dev/zero | tr '\\0' a & head -c 300000 /dev/zero | tr '\\0' b >&2; wait"))));
    EXPECT_TRUE(both.stdout == QByteArray(300000, 'a')) << both.stdout.size() << " bytes";
    EXPECT_TRUE(both.stderr == QByteArray(300000, 'b')) << both.stderr.size() << " bytes";

    HostProcessSpec asksForInput(QStringLiteral("cat"));
    // A run has no way to feed input, so the request for a pipe is overridden and cat sees the end
    // of input at once. The caller's spec is left as it was.
    asksForInput.stdin = HostStdin::Pipe;
    const HostProcessResult cat = await(LocalHost::shared().run(asksForInput));
    EXPECT_EQ(asksForInput.stdin, HostStdin::Pipe);
    EXPECT_EQ(cat.stdout, QByteArray());
    EXPECT_EQ(cat.status, (HostExitStatus { 0, HostExitStatus::Reason::Exit }));

    // A nonzero exit is a normal result of a run, not an error that is thrown.
    const HostProcessResult quiet = await(LocalHost::shared().run(shell(QStringLiteral("exit 3"))));
    EXPECT_EQ(quiet.status, (HostExitStatus { 3, HostExitStatus::Reason::Exit }));
    EXPECT_TRUE(quiet.stdout.isEmpty());
    EXPECT_TRUE(quiet.stderr.isEmpty());
}

TEST(LocalHostProcesses, OffersNoTerminals)
{
    // Callers have to be ready for this error when they ask the local host for a terminal, even
    // with a program that exists.
    expectHostError([] { await(LocalHost::shared().openPTY(HostPTYSpec(QStringLiteral("/bin/bash")))); },
        HostError::unsupported(QStringLiteral("openPTY lands with hostd (architecture.md §4.2)")));
}
