// The agents' groups an earlier run recorded: at the next start those still
// alive end, by identity, and nothing else does.

#include "core/Agent/AgentProcessPolicy.h"
#include "core/Foundation/Json.h"
#include "core/Models/AppPaths.h"
#include "core/System/ChildProcess.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace mirovanti;
using Identity = AgentProcessPolicy::Identity;

namespace {

// A group of its own whose shell leaves a step behind it; the step's pid.
std::unique_ptr<ChildProcess> groupWithStep(const QString& script, pid_t& step)
{
    ChildProcess::Options options;
    options.executable = QStringLiteral("/bin/sh");
    options.arguments = {QStringLiteral("-c"), script};
    options.environment = ChildProcess::currentEnvironment();
    options.stdinMode = ChildProcess::Stdio::pipe();
    options.stdoutMode = ChildProcess::Stdio::pipe();
    options.newProcessGroup = true;
    auto child = ChildProcess::start(options);
    const int out = child->takeStdout();
    QByteArray line;
    char byte = 0;
    while (read(out, &byte, 1) == 1 && byte != '\n')
        line.append(byte);
    ::close(out);
    step = line.trimmed().toInt();
    return child;
}

bool endsWithin(pid_t pid, int guardMs)
{
    const int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0)
        return errno == ESRCH;
    pollfd ended {pidfd, POLLIN, 0};
    const bool gone = poll(&ended, 1, guardMs) == 1;
    ::close(pidfd);
    return gone;
}

Json entry(const Identity& identity)
{
    return {{"pid", identity.pid}, {"started", identity.started}, {"microseconds", identity.microseconds}};
}

} // namespace

TEST(AgentProcessGroups, AtTheStartTheGroupsAnEarlierRunRecordedEndAndNothingElse)
{
    // An engine still running with its step; one whose leader is gone, its step left in its group; a
    // group whose id the record names with another start time: another program's.
    pid_t runningStep = 0, orphanStep = 0, otherStep = 0;
    const auto running = groupWithStep(QStringLiteral("sleep 300 & echo $!; wait"), runningStep);
    const auto orphaned = groupWithStep(QStringLiteral("sleep 300 & echo $!; read _"), orphanStep);
    const auto other = groupWithStep(QStringLiteral("sleep 300 & echo $!; wait"), otherStep);
    const std::optional<Identity> runningLeader = Identity::of(running->pid());
    const std::optional<Identity> orphanLeader = Identity::of(orphaned->pid());
    std::optional<Identity> otherLeader = Identity::of(other->pid());
    ASSERT_TRUE(runningLeader && orphanLeader && otherLeader);
    orphaned->closeStdin();
    ASSERT_TRUE(orphaned->waitForFinished(10000));
    otherLeader->started -= 5;

    const QString record = AppPaths::support(QStringLiteral("agent/groups.json"));
    QDir().mkpath(QFileInfo(record).path());
    QFile file(record);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(dumpJson(Json::array({entry(*runningLeader), entry(*orphanLeader), entry(*otherLeader)})));
    file.close();

    AgentProcessPolicy::endEarlierRuns();
    EXPECT_TRUE(running->waitForFinished(10000));
    EXPECT_TRUE(endsWithin(runningStep, 10000));
    EXPECT_TRUE(endsWithin(orphanStep, 10000));
    EXPECT_FALSE(endsWithin(otherStep, 500)) << "another program's group is left alone";
    EXPECT_FALSE(other->exitStatus());
    other->sendSignal(SIGKILL, true);
    ASSERT_TRUE(other->waitForFinished(10000));

    // The record now holds this run's groups: none yet.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(parseJson(file.readAll()), Json::array());
}

TEST(AgentProcessGroups, AtTheStartWhatARecordedKeeperHoldsEndsAndAnotherProgramsIdIsLeftAlone)
{
    // Each engine's tool left a step in a session of its own and ended, as `claude`'s Bash
    // tool does: neither in the engine's tree nor in its group, only below its keeper.
    const QString script = QStringLiteral("sh -c 'setsid sleep 300 </dev/null >/dev/null 2>&1 & echo $!'; read _");
    pid_t step = 0, otherStep = 0;
    const auto engine = groupWithStep(script, step);
    const auto other = groupWithStep(script, otherStep);
    const std::optional<Identity> leader = Identity::of(engine->pid());
    const std::optional<Identity> keeper = Identity::of(engine->keeperPid());
    std::optional<Identity> otherLeader = Identity::of(other->pid());
    std::optional<Identity> otherKeeper = Identity::of(other->keeperPid());
    ASSERT_TRUE(leader && keeper && otherLeader && otherKeeper);
    ASSERT_GT(step, 0);
    ASSERT_GT(otherStep, 0);
    // The same id under another start time: a program the record never named.
    otherKeeper->started -= 5;
    otherLeader->started -= 5;

    Json running = entry(*leader);
    running["keeper"] = entry(*keeper);
    Json reused = entry(*otherLeader);
    reused["keeper"] = entry(*otherKeeper);
    const QString record = AppPaths::support(QStringLiteral("agent/groups.json"));
    QDir().mkpath(QFileInfo(record).path());
    QFile file(record);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(dumpJson(Json::array({running, reused})));
    file.close();

    AgentProcessPolicy::endEarlierRuns();
    EXPECT_TRUE(endsWithin(step, 10000)) << "the step in a session of its own ends with its keeper";
    EXPECT_TRUE(engine->waitForFinished(10000));
    EXPECT_TRUE(endsWithin(keeper->pid, 10000));
    EXPECT_FALSE(endsWithin(otherStep, 500)) << "what another program's id holds is left alone";
    EXPECT_FALSE(other->exitStatus());
    other->endTree();
    EXPECT_TRUE(endsWithin(otherStep, 10000));
    ASSERT_TRUE(other->waitForFinished(10000));
}

TEST(AgentProcessGroups, TheRecordNamesEachGroupWithItsKeeper)
{
    AgentProcessPolicy::endEarlierRuns();
    pid_t step = 0;
    const auto engine = groupWithStep(QStringLiteral("echo 1; read _"), step);
    AgentProcessPolicy::remember(engine->pid(), engine->keeperPid());
    QFile file(AppPaths::support(QStringLiteral("agent/groups.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    Json expected = entry(*Identity::of(engine->pid()));
    expected["keeper"] = entry(*Identity::of(engine->keeperPid()));
    EXPECT_EQ(parseJson(file.readAll()), Json::array({expected}));
    engine->closeStdin();
    ASSERT_TRUE(engine->waitForFinished(10000));
}

TEST(AgentProcessGroups, WhatAnEarlierRunLeftWorkingInAFolderIsNamedAndThisRunsOwnIsNot)
{
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("src")));
    ChildProcess::Options options;
    options.executable = QStringLiteral("/bin/sh");
    options.environment = ChildProcess::currentEnvironment();
    options.workingDirectory = folder.filePath(QStringLiteral("src"));
    options.stdinMode = ChildProcess::Stdio::pipe();
    options.arguments = {QStringLiteral("-c"), QStringLiteral("read _")};
    const auto own = ChildProcess::start(options);
    EXPECT_FALSE(AgentProcessPolicy::leftRunningIn(folder.path())) << "this run's own child is not named";

    // A step whose parent has gone and that no keeper of this run holds: an earlier run's.
    options.stdinMode = ChildProcess::Stdio::null();
    options.stdoutMode = ChildProcess::Stdio::pipe();
    options.arguments = {QStringLiteral("-c"), QStringLiteral("sleep 300 </dev/null >/dev/null 2>&1 & echo $!")};
    options.lifetime = ChildProcess::Lifetime::Detached;
    const auto starter = ChildProcess::start(options);
    const int out = starter->takeStdout();
    QByteArray line;
    char byte = 0;
    while (read(out, &byte, 1) == 1 && byte != '\n')
        line.append(byte);
    ::close(out);
    const pid_t left = line.toInt();
    ASSERT_GT(left, 0);
    ASSERT_TRUE(starter->waitForFinished(10000));
    // The step is the shell's fork, named sh, until it has started sleep.
    ASSERT_TRUE(test::waitUntil([&] {
        QFile name(QStringLiteral("/proc/%1/comm").arg(left));
        return name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == "sleep";
    }));

    const auto named = AgentProcessPolicy::leftRunningIn(folder.path());
    ASSERT_TRUE(named);
    EXPECT_EQ(named->pid, left);
    EXPECT_EQ(named->command, QStringLiteral("sleep"));
    EXPECT_FALSE(AgentProcessPolicy::leftRunningIn(folder.filePath(QStringLiteral("other"))));
    ::kill(left, SIGKILL);
    own->closeStdin();
    ASSERT_TRUE(own->waitForFinished(10000));
}
