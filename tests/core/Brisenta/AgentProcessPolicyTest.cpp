/*
 * Runs real shells and sleeps to check how an agent's launch is prepared and how its process tree
 * is found and stopped. The launch tests look at the search path, the environment markers and the
 * words that tell an MCP server. The others mostly start a shell as leader of its own group, poll
 * the process table until its children show, and then hand identities (process id plus start time)
 * to the policy. Polling comes first because a fork or exec is not visible at once. Hooks, log
 * file and remembered agents belong to the whole test process, so a test must allow for what
 * earlier ones left there.
 */
#include "core/Agent/AgentProcessPolicy.h"
#include "core/Agent/ShellEnvironment.h"
#include "core/Brisenta/BrisentaAgent.h"
#include "tests/support/BrokerTestSupport.h"
#include "core/Models/AppPaths.h"
#include "core/Remote/PhoneLog.h"
#include "core/System/ChildProcess.h"
#include "tests/support/TestEnvironment.h"

#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;
using AgentProcessPolicy::Identity;

namespace {

// The shell leads a group of its own, so its pid is also the group id. Without that, a signal to
// the group would reach the test runner too.
std::unique_ptr<ChildProcess> startGroup(const QStringList& arguments)
{
    ChildProcess::Options options;
    options.executable = "/bin/sh";
    options.arguments = arguments;
    options.environment = ChildProcess::currentEnvironment();
    options.newProcessGroup = true;
    return ChildProcess::start(options);
}

// A set makes the comparisons independent of the order in which the tree was walked; its size
// counts distinct processes.
QSet<qint32> pids(const std::vector<Identity>& identities)
{
    QSet<qint32> out;
    for (const Identity& identity : identities)
        out.insert(identity.pid);
    return out;
}

// Children of `pid` that are running, by the first word after the interpreter.
std::vector<qint32> childrenOf(qint32 pid)
{
    // The match is on the parent id alone, so zombies count as children until they are reaped. An
    // id can vanish between the listing and the lookup, which is why a missing info is skipped.
    std::vector<qint32> out;
    for (const qint32 id : ProcessTable::pids())
        if (const auto info = ProcessTable::info(id); info && info->parentPid == pid)
            out.push_back(id);
    return out;
}

QString heavyBin()
{
    return AppPaths::support("agent/heavy-bin");
}

} // namespace

TEST(AgentProcessPolicy, PreparedSearchPathAndMarkers)
{
    QString installedInto;
    // The hook holds a reference to the local string, so it has to be reset before this test
    // returns.
    BrisentaAgent::environmentHooks().installBuildTools = [&](const QString& folder) { installedInto = folder; };
    const Environment input = {{"PATH", "/a:/tools:/b:/tools:" + heavyBin()},
                               {"MIROVANTI_BUILD_OWNER", "x"},
                               {"MIROVANTI_LAUNCH_PATH", "/old"},
                               {"KEEP", "1"}};
    const auto launch = AgentProcessPolicy::prepared("/bin/claude", {"--output-format", "stream-json"}, input,
                                                     QString("/tools"));
    EXPECT_EQ(installedInto, heavyBin());
    EXPECT_EQ(launch.executable, "/bin/claude");
    EXPECT_EQ(launch.arguments, (QStringList {"--output-format", "stream-json"}));
    // The tools folder and then the heavy-bin folder go in front. Both old /tools entries are
    // dropped from the rest, while the heavy-bin entry that was already at the end stays, so that
    // folder appears twice.
    EXPECT_EQ(launch.environment.value("PATH"), "/tools:" + heavyBin() + ":/a:/b:" + heavyBin());
    EXPECT_EQ(launch.environment.value("MIROVANTI_AGENT_PROCESS"), "1");
    EXPECT_FALSE(launch.environment.contains("MIROVANTI_BUILD_OWNER"));
    EXPECT_FALSE(launch.environment.contains("MIROVANTI_LAUNCH_PATH"));
    EXPECT_EQ(launch.environment.value("KEEP"), "1");

    // No tools folder and an empty one act alike: only heavy-bin is put in front, and the empty
    // entry inside "/a::/b" survives untouched.
    for (const std::optional<QString>& none : {std::optional<QString>(), std::optional<QString>("")})
        EXPECT_EQ(AgentProcessPolicy::prepared("/x", {}, {{"PATH", "/a::/b"}}, none).environment.value("PATH"),
                  heavyBin() + ":/a::/b");
    BrisentaAgent::environmentHooks() = EngineEnvironmentHooks {};
}

TEST(AgentProcessPolicy, PreparedWithoutPathUsesTheLoginShellPath)
{
    // Both variables must be in place before the refresh below, because the launch is given no
    // PATH and falls back to the path kept from the login shell.
    qputenv("SHELL", test::fake("login-shell").toUtf8());
    qputenv("PATH", "/usr/bin:/bin");
    // The login shell's path is kept for the process: an earlier test's must not stand.
    ShellEnvironment::refreshPath();
    const QString path = AgentProcessPolicy::prepared("/x", {}, {}, std::nullopt).environment.value("PATH");
    EXPECT_TRUE(path.startsWith(heavyBin() + ":/usr/bin:/bin")) << path.toStdString();
}

TEST(AgentProcessPolicy, McpServerWords)
{
    // Case matters in one place and not in another: "/x/MCP-Server-Fetch" counts in capitals, but
    // the npm scope counts only in lower case. A bare "mcpserver" or a package ending in
    // "/mcp@latest" is no match.
    const std::pair<QStringList, bool> cases[] = {
        {{"/usr/local/bin/mcp"}, true},
        {{"/app/mirovanti", "--mcp-browser"}, true},
        {{"node", "/x/MCP-Server-Fetch"}, true},
        {{"design-studio-mcp"}, true},
        {{"/opt/bin/mirovanti", "--mcp-design-studio"}, true},
        {{"npx", "@brave/brave-search-mcp-server"}, true},
        {{"npx", "@modelcontextprotocol/server-memory"}, true},
        {{"npx", "@ModelContextProtocol/server-memory"}, false},
        {{"npx", "@playwright/mcp@latest"}, false},
        {{"mcpserver"}, false},
        {{"cargo", "build"}, false},
    };
    for (const auto& [words, expected] : cases)
        EXPECT_EQ(AgentProcessPolicy::isMCPServer(words), expected) << words.join(' ').toStdString();
}

TEST(AgentProcessPolicy, TreeFindsDescendantsAndSurvivingGroupMembers)
{
    // The closing wait keeps the shell alive as the parent of both sleeps; without it the shell
    // would exit and orphan them.
    auto leader = startGroup({"-c", "sleep 30 & sleep 30 & wait"});
    const qint32 pid = leader->pid();
    ASSERT_TRUE(waitUntil([&] { return childrenOf(pid).size() == 2; }));
    // Three is the shell and its two sleeps.
    EXPECT_EQ(pids(AgentProcessPolicy::tree(pid, false)).size(), 3);
    // Taken while the leader lives: once it dies the sleeps get another parent and can no longer
    // be found through its pid.
    const std::vector<qint32> children = childrenOf(pid);

    leader->sendSignal(SIGKILL);
    ASSERT_TRUE(leader->waitForFinished(5000));
    // With false the tree is followed from the root by parent links, so a dead root gives nothing.
    // With true the survivors are still found, since they keep the group id of their dead leader.
    EXPECT_TRUE(AgentProcessPolicy::tree(pid, false).empty());
    const auto group = AgentProcessPolicy::tree(pid, true);
    EXPECT_EQ(pids(group), QSet<qint32>(children.begin(), children.end()));

    AgentProcessPolicy::terminate(group, 5.0);
    for (const qint32 child : children)
        EXPECT_TRUE(waitUntil([&] { return processGone(child); }));
}

TEST(AgentProcessPolicy, TreeLeavesOutZombies)
{
    // The shell's child exits at once and the shell never reaps it while it
    // sleeps: a dead member that no signal can reach.
    auto leader = startGroup({"-c", "sh -c 'exit 0' & exec sleep 30"});
    // After exec the sleep has the shell's pid and so inherits the exited child, which it never
    // waits for.
    const qint32 pid = leader->pid();
    qint32 zombie = 0;
    ASSERT_TRUE(waitUntil([&] {
        for (const qint32 child : childrenOf(pid))
            if (const auto info = ProcessTable::info(child); info && info->state == 'Z')
                zombie = child;
        return zombie != 0;
    }));
    // Even with group members asked for, the zombie is left out although it still belongs to the
    // group.
    EXPECT_EQ(pids(AgentProcessPolicy::tree(pid, true)), QSet<qint32> {pid});
    // A zombie keeps its entry in the process table, so an identity can be read for it; it just
    // does not count as alive.
    const auto dead = Identity::of(zombie);
    ASSERT_TRUE(dead);
    EXPECT_FALSE(dead->alive()); // nothing left to signal
    leader->sendSignal(SIGKILL);
    ASSERT_TRUE(leader->waitForFinished(5000));
}

TEST(AgentProcessPolicy, IdleTreeHoldsTheAgentAndItsMcpServersWithTheirChildren)
{
    QTemporaryDir dir;
    const QString make = writeExecutable(dir.path(), "make", "#!/bin/sh\nsleep 32\n");
    ChildProcess::Options options;
    options.executable = "/bin/sh";
    // An npx-style MCP server with a child of its own, and a build; the
    // package name in the environment alone marks nothing.
    options.arguments = {"-c", "/bin/sh -c 'sleep 31 & wait' npx @modelcontextprotocol/server-memory & " + make + " & wait"};
    options.environment = ChildProcess::currentEnvironment();
    options.environment.insert("MCP_PACKAGE", "@modelcontextprotocol/server-memory");
    options.newProcessGroup = true;
    auto agent = ChildProcess::start(options);
    const qint32 pid = agent->pid();
    qint32 server = 0, build = 0;
    // Until exec, a forked child still shows the shell's arguments.
    ASSERT_TRUE(waitUntil([&] {
        // In the server's command the word npx is only the $0 of the inner shell, which makes it a
        // separate argument. The agent's own arguments hold it inside one long script string, so a
        // child that has not reached exec matches neither word.
        for (const qint32 child : childrenOf(pid)) {
            const QStringList words = ProcessTable::arguments(child).value_or(QStringList());
            if (words.contains("npx"))
                server = child;
            else if (words.contains(make))
                build = child;
        }
        return server && build && childrenOf(server).size() == 1 && childrenOf(build).size() == 1
            && childrenOf(pid).size() == 2;
    }));
    const qint32 serverChild = childrenOf(server).front();
    // The server is kept together with its sleep, while make and its sleep are left out. The full
    // tree below counts five: agent, server, make and the two sleeps.
    EXPECT_EQ(pids(AgentProcessPolicy::idleTree(pid)), (QSet<qint32> {pid, server, serverChild}));
    EXPECT_EQ(pids(AgentProcessPolicy::tree(pid, true)).size(), 5);
    AgentProcessPolicy::terminate(AgentProcessPolicy::tree(pid, true), 5.0);
    EXPECT_TRUE(waitUntil([&] { return processGone(pid) && processGone(serverChild); }));
}

TEST(AgentProcessPolicy, TerminateGroupStopsOnlyAGroupItsLeaderStillLeads)
{
    auto leader = startGroup({"-c", "sleep 30 & sleep 30 & wait"});
    const qint32 pid = leader->pid();
    ASSERT_TRUE(waitUntil([&] { return childrenOf(pid).size() == 2; }));
    const std::vector<qint32> members = childrenOf(pid);
    // Only what this test makes the policy log: earlier tests of the process log to the same file.
    const qsizetype logged = phoneLogText().size();

    // A member of the group matches its identity but leads nothing; an older
    // identity of the leader names a process that has gone.
    AgentProcessPolicy::terminateGroup(*Identity::of(members.front()));
    const auto real = Identity::of(pid);
    // Same pid but an earlier start time, so it stands for a previous owner of the id.
    AgentProcessPolicy::terminateGroup({real->pid, real->started - 100, real->microseconds});
    // The leader must still be running after 300 ms, which shows that neither refused call sent a
    // signal that stopped it.
    EXPECT_FALSE(leader->waitForFinished(300));
    for (const qint32 member : members)
        EXPECT_FALSE(processGone(member));
    EXPECT_FALSE(phoneLogText().mid(logged).contains("terminate-group"));

    AgentProcessPolicy::terminateGroup(*real);
    ASSERT_TRUE(leader->waitForFinished(5000));
    // The leader ended by SIGTERM itself, so no escalation to SIGKILL was needed.
    EXPECT_EQ(leader->exitStatus(), (ChildProcess::ExitStatus {true, SIGTERM}));
    for (const qint32 member : members)
        EXPECT_TRUE(waitUntil([&] { return processGone(member); }));
    EXPECT_TRUE(phoneLogText().mid(logged).contains(QString("agent/terminate-group pgid=%1 caller=").arg(pid)));
}

TEST(AgentProcessPolicy, KillSurvivorsAfterWaitsForTheGraceOnlyWhileSomethingRuns)
{
    QTemporaryDir dir;
    const QString ready = dir.path() + "/ready";
    // The ready file is written after the trap is set, so a SIGTERM sent once the file exists
    // cannot arrive before the shell ignores it.
    auto stubborn = startGroup({"-c", "trap '' TERM; : > " + ready + "; while :; do sleep 0.05; done"});
    auto obedient = startGroup({"-c", "exec sleep 30"});
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(ready); }));
    const auto stubbornIdentity = *Identity::of(stubborn->pid());
    const auto obedientIdentity = *Identity::of(obedient->pid());

    // Ended at once: no wait. (Unreaped, it is a zombie, which counts as ended.)
    obedientIdentity.signal(SIGTERM);
    ASSERT_TRUE(waitUntil([&] { return !obedientIdentity.alive(); }));
    const auto began = std::chrono::steady_clock::now();
    AgentProcessPolicy::killSurvivorsAfter({obedientIdentity}, 30.0);
    // The bound of 20 seconds lies below the grace of 30, so it fails if the call sits out the
    // grace, yet leaves room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(20));

    stubbornIdentity.signal(SIGTERM);
    // One identity has ended and the other ignores SIGTERM, so the grace of 0.3 seconds runs out
    // and the survivor gets SIGKILL, as its exit status shows.
    AgentProcessPolicy::killSurvivorsAfter({stubbornIdentity, obedientIdentity}, 0.3);
    ASSERT_TRUE(stubborn->waitForFinished(5000));
    EXPECT_EQ(stubborn->exitStatus(), (ChildProcess::ExitStatus {true, SIGKILL}));
}

TEST(AgentProcessPolicy, SurvivorsOfTheGraceAreKilled)
{
    QTemporaryDir dir;
    const QString ready = dir.path() + "/ready";
    auto stubborn = startGroup({"-c", "trap '' TERM; : > " + ready + "; while :; do sleep 0.05; done"});
    const qint32 pid = stubborn->pid();
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(ready); }));
    const auto identity = Identity::of(pid);
    ASSERT_TRUE(identity && identity->alive());
    // The SIGTERM that opens the call is ignored by the trap, so only the escalation after the
    // grace can end the shell.
    AgentProcessPolicy::terminate({*identity}, 0.3);
    ASSERT_TRUE(stubborn->waitForFinished(5000));
    EXPECT_EQ(stubborn->exitStatus(), (ChildProcess::ExitStatus {true, SIGKILL}));

    PhoneLog::flush(); // the escalation posted its line before the SIGKILL
    QFile log(PhoneLog::path());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // The pid in the expected text keeps lines logged by earlier tests from matching.
    EXPECT_TRUE(text.contains(QString("agent/terminate-tree pids=%1 grace=0.3 caller=").arg(pid)));
    EXPECT_TRUE(text.contains(QString("agent/escalate reason=termination-grace-expired pids=%1 caller=").arg(pid)));
}

TEST(AgentProcessPolicy, AReusedIdIsNeverSignalled)
{
    auto child = startGroup({"-c", "exec sleep 30"});
    const auto real = Identity::of(child->pid());
    ASSERT_TRUE(real);
    const Identity older {real->pid, real->started - 100, real->microseconds};
    EXPECT_FALSE(older.alive());
    older.signal(SIGKILL);
    AgentProcessPolicy::terminate({older}, 0.1);
    // The 400 ms outlast the 0.1 second grace, so a wrong escalation to SIGKILL would be noticed
    // as well as a wrong first signal.
    EXPECT_FALSE(child->waitForFinished(400));
    real->signal(SIGKILL);
    EXPECT_TRUE(child->waitForFinished(5000));
}

TEST(AgentProcessPolicy, TerminateAllStopsRememberedTreesOnce)
{
    EXPECT_TRUE(AgentProcessPolicy::terminateAll().empty());
    auto agent = startGroup({"-c", "sleep 30 & wait"});
    // The child has to exist before the call, or the count of two (shell and sleep) could come out
    // as one.
    ASSERT_TRUE(waitUntil([&] { return childrenOf(agent->pid()).size() == 1; }));
    AgentProcessPolicy::remember(agent->pid());
    EXPECT_EQ(AgentProcessPolicy::terminateAll().size(), 2);
    EXPECT_TRUE(agent->waitForFinished(5000));
    EXPECT_TRUE(AgentProcessPolicy::terminateAll().empty());
}
