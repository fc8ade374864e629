// The agents' groups an earlier run recorded: at the next start those still
// alive end, by identity, and nothing else does.

#include "core/Agent/AgentProcessPolicy.h"
#include "core/Foundation/Json.h"
#include "core/Models/AppPaths.h"
#include "core/System/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    const auto orphaned = groupWithStep(QStringLiteral("sleep 300 & echo $!"), orphanStep);
    const auto other = groupWithStep(QStringLiteral("sleep 300 & echo $!; wait"), otherStep);
    const std::optional<Identity> runningLeader = Identity::of(running->pid());
    const std::optional<Identity> orphanLeader = Identity::of(orphaned->pid());
    std::optional<Identity> otherLeader = Identity::of(other->pid());
    ASSERT_TRUE(runningLeader && orphanLeader && otherLeader);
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
