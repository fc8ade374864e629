/*
 * Starts real child processes through FoundationEngineLauncher and checks what a caller sees:
 * output lines, a single exit, launch errors and the state a process begins in. Most tests pass a
 * shell script to the fixture's launch(), whose callbacks fill a shared LaunchedRun; the test has
 * to wait for the exit or the lines it needs before reading them. The last tests cover detaching
 * and termination, where SIGTERM is followed by a kill once the grace period is over. Several of
 * them use the phone log as evidence.
 */
#include "core/Brisenta/BrisentaError.h"
#include "core/Brisenta/FoundationEngineLauncher.h"
#include "core/Models/AppPaths.h"
#include "tests/support/BrokerTestSupport.h"
#include "core/Remote/PhoneLog.h"
#include "core/System/ChildProcess.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/resource.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Held by shared_ptr because the callbacks keep a copy of the pointer and may run after the test
// has dropped its own.
struct LaunchedRun {
    std::shared_ptr<EngineProcessHandle> handle;
    // The flag is true for a line from stderr.
    std::vector<std::pair<QString, bool>> lines;
    std::optional<EngineExit> exit;
    // Counted because a second exit would merely overwrite the optional above and go unnoticed.
    int exits = 0;
    bool linesAfterExit = false;
};

class EngineLauncherTest : public ::testing::Test {
protected:
    // The script runs under "sh -c", so the first entry of extra would become $0, not $1. The
    // child's environment holds nothing but PATH, and without a cwd it starts in the parent's
    // folder.
    std::shared_ptr<LaunchedRun> launch(const QString& script, EngineStdinMode stdinMode = EngineStdinMode::pipe,
                                const QStringList& extra = {}, std::optional<QString> cwd = std::nullopt)
    {
        auto run = std::make_shared<LaunchedRun>();
        EngineLaunchRequest request;
        request.executable = "/bin/sh";
        request.arguments = QStringList {"-c", script} + extra;
        request.environment = {{"PATH", "/usr/bin:/bin"}};
        request.workingDirectory = cwd;
        request.stdinMode = stdinMode;
        request.sessionID = QUuid::createUuid();
        request.provider = "claude";
        // The handle is assigned when launch returns, so the callbacks must not rely on it.
        run->handle = launcher.launch(
            request,
            [run](const QString& line, bool isError) {
                // Tested before the line is stored; the |= keeps an early violation from being
                // cleared by later lines.
                run->linesAfterExit |= run->exit.has_value();
                run->lines.emplace_back(line, isError);
            },
            [run](const EngineExit& exit) {
                run->exit = exit;
                ++run->exits;
            });
        return run;
    }

    // Returns false if the wait gives up, so assert on it before dereferencing the exit.
    bool finished(const std::shared_ptr<LaunchedRun>& run) { return waitUntil([&] { return run->exit.has_value(); }); }

    // GoogleTest builds a new fixture for each test, so a changed grace period does not carry over
    // to the next one.
    FoundationEngineLauncher launcher;
};


} // namespace

TEST_F(EngineLauncherTest, LinesInOrderThenTheExit)
{
    auto run = launch("echo one; echo two >&2; echo three; printf 'last without end'; exit 3");
    ASSERT_TRUE(finished(run));
    EXPECT_EQ(*run->exit, (EngineExit {3, EngineExit::Reason::exit}));
    ASSERT_EQ(run->lines.size(), 4u);
    EXPECT_EQ(run->lines.at(0), std::make_pair(QString("one"), false));
    EXPECT_EQ(run->lines.at(3), std::make_pair(QString("last without end"), false));
    // stdout and stderr are separate streams, so the place of "two" among the lines is not fixed
    // and the test just looks for it.
    EXPECT_TRUE(std::count(run->lines.begin(), run->lines.end(), std::make_pair(QString("two"), true)));
    EXPECT_FALSE(run->linesAfterExit);
    // Leaves time for a wrongly repeated exit callback to arrive before the count is read.
    settle(50);
    EXPECT_EQ(run->exits, 1);
}

TEST_F(EngineLauncherTest, ASignalEndsTheProcess)
{
    auto run = launch("kill -9 $$");
    ASSERT_TRUE(finished(run));
    // With reason signal the number is the signal's, so this differs from a process that returned
    // status 9.
    EXPECT_EQ(*run->exit, (EngineExit {9, EngineExit::Reason::signal}));
    EXPECT_TRUE(phoneLogText().contains(QString("agent/exited session=")));
}

TEST_F(EngineLauncherTest, StdinPipeAndNullDevice)
{
    // The script blocks in read until the write below, so it can't end before the pipe has been
    // used.
    auto echo = launch("read line; echo \"got $line\"");
    echo->handle->write("hello\n");
    ASSERT_TRUE(finished(echo));
    EXPECT_EQ(echo->lines.at(0).first, "got hello");
    try {
        echo->handle->write("late\n");
        FAIL() << "a write after the exit succeeded";
    } catch (const Error&) {
    }

    // On the null device, read meets the end of input at once and the else branch runs.
    auto null = launch("if read line; then echo data; else echo eof; fi", EngineStdinMode::null);
    ASSERT_TRUE(finished(null));
    EXPECT_EQ(null->lines.at(0).first, "eof");
    try {
        null->handle->write("x");
        FAIL() << "wrote to the null device";
    } catch (const BrisentaError& error) {
        // The process has ended by now as well, so the message is what shows that the write was
        // refused for the stdin mode.
        EXPECT_EQ(error.message(), "The engine's stdin is not a pipe.");
    }
    // Must be harmless without a pipe: an exception here would fail the test.
    null->handle->closeStdin();
}

TEST_F(EngineLauncherTest, OwnGroupLowerPriorityAndTheParentsFolderByDefault)
{
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    // In /proc/PID/stat, field 5 is the process group and field 19 the nice value. Splitting at
    // spaces works because the command name in field 2 contains none here.
    auto run = launch("echo \"$(cut -d' ' -f5 /proc/$$/stat) $$ $(pwd)\"; cut -d' ' -f19 /proc/$$/stat");
    ASSERT_TRUE(finished(run));
    QDir::setCurrent(previous);
    const QStringList first = run->lines.at(0).first.split(' ');
    EXPECT_EQ(first.at(0), first.at(1)); // the process group is its own
    // Both sides are resolved, since the temporary folder may be reached through a symbolic link.
    EXPECT_EQ(QDir(first.at(2)).canonicalPath(), QDir(dir.path()).canonicalPath());
    errno = 0;
    const int own = getpriority(PRIO_PROCESS, 0);
    // The child is ten steps nicer, up to the limit of 19: a parent at 0 gives 10, a parent at 12
    // gives 19.
    EXPECT_EQ(run->lines.at(1).first.toInt(), std::min(19, own + 10));
}

TEST_F(EngineLauncherTest, AnAgentLeadsItsGroupNicerWithItsToolsFirstOnItsPath)
{
    QTemporaryDir tools;
    const QString T = tools.path();
    EngineLaunchRequest request;
    request.executable = fake("report-self");
    // The tool folder is in PATH twice, and neither place is the first. The two other variables
    // stand for values left over from outside, which the agent must not inherit.
    request.environment = {{"PATH", "/usr/bin:" + T + ":/bin:" + T},
                           {"MIROVANTI_BUILD_OWNER", "job-7"},
                           {"MIROVANTI_LAUNCH_PATH", "/stale"}};
    request.toolDirectory = T;
    request.stdinMode = EngineStdinMode::null;
    QStringList lines;
    bool ended = false;
    // The callbacks capture locals by reference, so the test waits for the end before these go out
    // of scope.
    const auto handle = launcher.launch(request, [&](const QString& line, bool) { lines << line; },
                                        [&](const EngineExit&) { ended = true; });
    ASSERT_TRUE(waitUntil([&] { return ended; })) << lines.join('\n').toStdString();
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    const Json self = Json::parse(lines[0].toStdString());
    EXPECT_EQ(self["pgid"], self["pid"]);
    errno = 0;
    EXPECT_EQ(self["nice"], std::min(19, getpriority(PRIO_PROCESS, 0) + 10));
    EXPECT_EQ(self["argv0"], fake("report-self").toStdString());
    const Json& env = self["env"];
    EXPECT_EQ(env["MIROVANTI_AGENT_PROCESS"], "1");
    EXPECT_FALSE(env.contains("MIROVANTI_BUILD_OWNER"));
    EXPECT_FALSE(env.contains("MIROVANTI_LAUNCH_PATH"));
    // The tool folder moves to the front and loses its duplicates, the heavy-bin folder follows,
    // and the remaining entries keep their order.
    EXPECT_EQ(env["PATH"], (T + ":" + AppPaths::support("agent/heavy-bin") + ":/usr/bin:/bin").toStdString());
}

TEST_F(EngineLauncherTest, AFailedLaunchThrowsAndCallsNothing)
{
    EngineLaunchRequest request;
    request.executable = "/no/such/engine";
    bool called = false;
    EXPECT_THROW(launcher.launch(request, [&](const QString&, bool) { called = true; },
                                 [&](const EngineExit&) { called = true; }),
                 Error);
    // Linux refuses one argument over 128 KiB: a launch error, not a crash.
    request.executable = "/bin/echo";
    // That is 204,800 bytes against a limit of 131,072. The executable exists, so the size of the
    // argument is what makes the launch fail.
    request.arguments = {QString(200 * 1024, 'x')};
    EXPECT_THROW(launcher.launch(request, [&](const QString&, bool) { called = true; },
                                 [&](const EngineExit&) { called = true; }),
                 Error);
    // A callback that was merely queued by the failed launches would show up during this wait.
    settle(50);
    EXPECT_FALSE(called);
}

TEST_F(EngineLauncherTest, DetachedProcessesReportNoExitAndAreCollected)
{
    // The read keeps the process alive on its open pipe until the test has detached it and sent
    // the signal.
    auto run = launch("echo before; read x; exit 0");
    ASSERT_TRUE(waitUntil([&] { return !run->lines.empty(); }));
    auto* standard = dynamic_cast<FoundationEngineProcess*>(run->handle.get());
    ASSERT_TRUE(standard);
    const qint32 pid = *standard->pid();
    // A QPointer turns null when its object is deleted, which lets the test see the process being
    // collected after the handle has let go of it.
    QPointer<ChildProcess> process = standard->process();
    standard->detach(QUuid::createUuid());
    EXPECT_EQ(standard->process(), nullptr);
    ::kill(pid, SIGTERM);
    ASSERT_TRUE(waitUntil([&] { return process.isNull(); }));
    EXPECT_FALSE(isZombie(pid));
    // Detaching cuts off the exit callback; the end is visible in the log alone, with status 15
    // for SIGTERM.
    EXPECT_FALSE(run->exit);
    EXPECT_TRUE(phoneLogText().contains(QString("provider=detached pid=%1 reason=signal status=15").arg(pid)));
}

TEST_F(EngineLauncherTest, TerminateStopsTheGroupAndKillsWhatIgnoresTheSignal)
{
    // Keeps the test short; the default grace is exercised in the next one.
    launcher.terminationGrace = 0.3;
    QTemporaryDir dir;
    const QString ready = dir.path() + "/ready";
    // Each child's id is printed once it has been forked: the tree holds both.
    auto run = launch("(trap '' TERM; : > " + ready + "; while :; do sleep 0.05; done) & echo $!; sleep 30 & echo $!; wait");
    // The ready file is written after the trap is set. Terminating earlier could kill the child
    // with the plain SIGTERM and the escalation would go untested.
    ASSERT_TRUE(waitUntil([&] { return run->lines.size() == 2 && QFile::exists(ready); }));
    const qint32 stubborn = run->lines.at(0).first.toInt();
    const qint32 leader = *run->handle->pid();
    run->handle->terminate();
    ASSERT_TRUE(finished(run));
    // The shell itself doesn't ignore SIGTERM, so it ends by that signal; its stubborn child has
    // to be killed after the grace, hence the separate wait below.
    EXPECT_EQ(*run->exit, (EngineExit {SIGTERM, EngineExit::Reason::signal}));
    EXPECT_TRUE(waitUntil([&] { return processGone(stubborn); }));
    // The loop's last short sleep may outlive it by a moment.
    EXPECT_TRUE(waitUntil([&] { return AgentProcessPolicy::tree(leader, true).empty(); }));
    run->handle->signal(SIGKILL); // after the end: nothing
}

TEST_F(EngineLauncherTest, ATreeThatIgnoresTerminationIsKilledAfterTheGrace)
{
    // An engine that ignores SIGTERM, with a child that ignores it as well.
    QTemporaryDir dir;
    const QString log = dir.filePath("fake.jsonl");
    QFile scenario(dir.filePath("scenario.json"));
    ASSERT_TRUE(scenario.open(QIODevice::WriteOnly));
    // The \n sequences stay literal in this raw string and become line breaks when the JSON is
    // read. The child prints "ready" after it has begun to ignore SIGTERM, so the line proves that
    // it does.
    scenario.write(R"J({"claude": {"ignoreTerm": true, "start": [{"spawn": ["/usr/bin/python3", "-c",
        "import signal, time\nsignal.signal(signal.SIGTERM, signal.SIG_IGN)\nprint('ready', flush=True)\ntime.sleep(120)"]}]}})J");
    scenario.close();
    EngineLaunchRequest request;
    request.executable = fake("claude");
    request.environment = {{"PATH", "/usr/bin:/bin"}, {"FAKE_SCENARIO", scenario.fileName()}, {"FAKE_LOG", log}};
    QStringList lines;
    auto handle = launcher.launch(request, [&](const QString& line, bool) { lines << line; }, [](const EngineExit&) {});
    // The child may print before the engine has noted its start.
    ASSERT_TRUE(waitUntil([&] { return lines.contains("ready") && fakeLog(log, "child").size() == 1; }))
        << lines.join('\n').toStdString();
    const qint32 engine = *handle->pid();
    const auto children = fakeLog(log, "child");
    const qint32 child = children[0].at("pid").get<qint32>();

    // What the run's earlier tests logged is not this termination's.
    const qsizetype logged = phoneLogText().size();
    const auto began = std::chrono::steady_clock::now();
    handle->terminate(); // the launcher's grace: 5 s
    ASSERT_TRUE(waitUntil([&] { return processGone(engine) && processGone(child); }, 30000));
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    // Neither process may be killed before the grace is over. No upper bound is asserted beyond
    // the 30 s wait, as the rest depends on the machine's load.
    EXPECT_GE(took, 5.0);
    std::printf("an engine and its child that ignore SIGTERM ended %.2f s after the termination\n", took);
    EXPECT_EQ(fakeLog(log, "signal").size(), 1u); // the engine saw the SIGTERM and stayed

    const QString text = phoneLogText().mid(logged);
    const QRegularExpression terminated(QString("agent/terminate-tree pids=([0-9,]+) grace=5.0 caller="));
    const QRegularExpression escalated(QString("agent/escalate reason=termination-grace-expired pids=([0-9,]+) caller="));
    const auto first = terminated.match(text);
    const auto second = escalated.match(text);
    ASSERT_TRUE(first.hasMatch() && second.hasMatch()) << text.toStdString();
    // The polite termination has to be logged before the escalation.
    EXPECT_LT(first.capturedStart(), second.capturedStart());
    for (const auto& match : {first, second}) {
        // Splitting compares whole ids; a plain substring search would find 123 inside 1234.
        const QStringList pids = match.captured(1).split(',');
        EXPECT_TRUE(pids.contains(QString::number(engine)) && pids.contains(QString::number(child)))
            << match.captured(0).toStdString();
    }
}
