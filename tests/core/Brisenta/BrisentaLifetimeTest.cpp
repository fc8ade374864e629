#include "tests/core/Brisenta/BrokerFixture.h"
#include "core/Remote/PhoneLog.h"
#include "core/System/ChildProcess.h"

#include <chrono>
#include <csignal>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// A child that ignores SIGTERM, and one named like an MCP server.
const Json stubbornChild = {{"spawn", {"python3", "-c",
                                       "import signal, time; signal.signal(signal.SIGTERM, signal.SIG_IGN); time.sleep(60)",
                                       "dev-server"}}};
// Python passes the trailing argument to the script, which does not use it. It merely puts the
// server's name on the command line.
const Json mcpServer = {{"spawn", {"python3", "-c", "import time; time.sleep(60)", "mcp-server-memory"}}};

class BrisentaLifetime : public BrokerFixture {
protected:
    // The scenario is set before the spawn so the engine finds it on starting. Waiting for the
    // expected number of children makes enginePid and childPids usable afterwards. EXPECT is used
    // because ASSERT cannot stand in a function that returns a value.
    QUuid spawnClaude(const Json& section, std::size_t children)
    {
        scenario({{"claude", section}});
        const QUuid id = broker.spawn({}, receiver());
        EXPECT_TRUE(waitUntil([&] { return fakeLog(log(), "child").size() == children; }));
        return id;
    }

    // Takes the first start in the log, so at least one engine must have logged itself before the
    // call.
    qint32 enginePid() const { return starts().front().at("pid").get<qint32>(); }

    // Keeps the order of the log, which the tests rely on when they tell children apart by index.
    std::vector<qint32> childPids() const
    {
        std::vector<qint32> out;
        for (const Json& child : fakeLog(log(), "child"))
            out.push_back(child.at("pid").get<qint32>());
        return out;
    }

    static bool alive(qint32 pid) { return !processGone(pid); }
};

} // namespace

TEST(BrisentaDefaults, RealTimings)
{
    BrisentaAgent broker;
    // The graces are in seconds, the control timeout in milliseconds.
    EXPECT_EQ(broker.terminationGrace, 5.0);
    EXPECT_EQ(broker.controlTimeout, std::chrono::milliseconds(10000));
    EXPECT_EQ(FoundationEngineLauncher().terminationGrace, 5.0);
    EXPECT_NE(dynamic_cast<FoundationEngineLauncher*>(&broker.launcher()), nullptr);
}

TEST_F(BrisentaLifetime, KillStopsTheWholeGroupAndKillsWhatIgnoresTerm)
{
    // Nothing here yields easily: the engine and one child ignore SIGTERM, and the engine leaves
    // the status request unanswered.
    const QUuid id = spawnClaude({{"ignoreTerm", true}, {"start", {stubbornChild, {{"spawn", {"sleep", "60"}}}}},
                                  {"control", {{"mcp_status", "ignore"}}}},
                                 2);
    const qint32 engine = enginePid();
    auto waiting = broker.requestControl(id, {{"subtype", "mcp_status"}}, std::chrono::milliseconds(5000));
    // A QPointer turns null when its object is destroyed, so the process is examined at once.
    const QPointer<ChildProcess> process = broker.kill(id, false);
    EXPECT_FALSE(process.isNull());
    EXPECT_EQ(process->pid(), engine);

    // No events are processed in between, so kill itself must have ended the request. Calling
    // result() on an unfinished future would block, hence the ASSERT.
    ASSERT_TRUE(waiting.isFinished());
    EXPECT_THROW(waiting.result(), std::exception);
    EXPECT_EQ(received.last(), R"({"type":"_closed"})");
    EXPECT_FALSE(broker.isRunning(id));

    // SIGTERM now, SIGKILL after the grace, for the engine and all it started.
    ASSERT_TRUE(waitUntil([&] { return !ProcessTable::info(engine); })) << "the engine was not collected";
    for (const qint32 child : childPids())
        EXPECT_TRUE(waitUntil([&] { return processGone(child); })) << child;
    // A dead process stays listed as a zombie until its parent collects it, so a tree made up of
    // zombies also counts as ended.
    EXPECT_TRUE(AgentProcessPolicy::tree(engine, true).empty() || [&] {
        for (const auto& identity : AgentProcessPolicy::tree(engine, true))
            if (!isZombie(identity.pid))
                return false;
        return true;
    }());
    EXPECT_TRUE(fakeLog(log(), "signal").size() >= 1); // the engine saw the SIGTERM and ignored it
    EXPECT_TRUE(phoneLogText().contains("agent/kill session=" + uuidText(id) + " idle=false"));
    // Status 9 is SIGKILL: the engine ended through the escalation, not through the SIGTERM it
    // ignored.
    EXPECT_TRUE(phoneLogText().contains("provider=detached pid=" + QString::number(engine) + " reason=signal status=9"));
    // Leaves time for a late line, which would then stand last in place of _closed.
    settle(100);
    EXPECT_EQ(received.last(), R"({"type":"_closed"})"); // nothing after it
}

TEST_F(BrisentaLifetime, IdleReleaseStopsTheEngineAndItsMcpServersOnly)
{
    const QUuid id = spawnClaude({{"start", {mcpServer, stubbornChild}}}, 2);
    const qint32 engine = enginePid();
    const qint32 server = childPids().at(0);
    const qint32 devServer = childPids().at(1);
    EXPECT_FALSE(broker.canReleaseIdle(id)); // the dev server keeps it

    broker.kill(id, true);
    EXPECT_TRUE(waitUntil([&] { return !ProcessTable::info(engine) && processGone(server); }));
    // Waits two graces, in milliseconds. The dev server ignores SIGTERM, so its survival means
    // something once a SIGKILL would have struck.
    settle(2 * 1000 * grace);
    EXPECT_TRUE(alive(devServer));
    EXPECT_TRUE(phoneLogText().contains("agent/kill session=" + uuidText(id) + " idle=true"));

    // Stopping the conversation later stops what the agent left running.
    broker.kill(id, false);
    // The session has no engine by now, yet the broker must still know the process left behind and
    // escalate to SIGKILL for it.
    EXPECT_TRUE(waitUntil([&] { return processGone(devServer); }));
}

TEST_F(BrisentaLifetime, IdleReleaseIsAllowedWithOnlyMcpServersAndReleasablePending)
{
    const QUuid id = spawnClaude({{"start", {mcpServer}}, {"control", {{"mcp_status", "ignore"}}}}, 1);
    // Until the child has started its own program it reads as the engine's copy, which keeps the engine.
    EXPECT_TRUE(waitUntil([&] { return broker.canReleaseIdle(id); }));
    // The last argument says whether a pending request holds the engine. With false the session
    // may still be released, with true it may not.
    auto releasable = broker.requestControl(id, {{"subtype", "mcp_status"}}, std::chrono::milliseconds(5000), false);
    EXPECT_TRUE(broker.canReleaseIdle(id));
    auto holding = broker.requestControl(id, {{"subtype", "mcp_status"}}, std::chrono::milliseconds(5000), true);
    EXPECT_FALSE(broker.canReleaseIdle(id));
    broker.kill(id, false);
    // Kill ends both kinds of pending request.
    EXPECT_TRUE(releasable.isFinished() && holding.isFinished());
    EXPECT_FALSE(broker.canReleaseIdle(id));
    EXPECT_TRUE(waitUntil([&] { return processGone(childPids().at(0)); }));
}

TEST_F(BrisentaLifetime, InterruptOfAPerTurnSessionBetweenTurns)
{
    SpawnArgs args;
    args.provider = "codex";
    args.cwd = folder("app");
    const QUuid id = broker.spawn(args, receiver());
    // Between turns such a session has no process, so the log shows pid=0 and there is nothing to
    // signal.
    broker.interrupt(id);
    const QString text = phoneLogText();
    EXPECT_TRUE(text.contains("agent/cli-interrupt session=" + uuidText(id)));
    EXPECT_TRUE(text.contains("agent/terminate session=" + uuidText(id) + " pid=0 reason=interrupt"));
    // The flag is cleared when the next turn starts, so that turn closes normally.
    broker.write(id, "go");
    ASSERT_TRUE(waitUntil([&] { return received.size() >= 5; }));
    // A flag left over from the interrupt would spoil the end of this turn, so the last line must
    // be the normal completion.
    EXPECT_EQ(Json::parse(received.last().toStdString()).at("type"), "turn.completed");
}

TEST_F(BrisentaLifetime, TerminateAllStopsEverySessionAndReportsWhatItSignalled)
{
    // Without sessions there is nothing to signal, and the call returns an empty list.
    EXPECT_TRUE(broker.terminateAll().empty());
    const QUuid claude = spawnClaude({{"start", {{{"spawn", {"sleep", "60"}}}}}}, 1);
    const qint32 engine = enginePid();
    const qint32 child = childPids().at(0);
    scenario({{"codex", {{"turns", {{{{"sleep", 60}}}}}}}});
    SpawnArgs args;
    args.provider = "codex";
    args.cwd = folder("app");
    // The prompt starts a turn at spawn, so this session has a running process to stop.
    args.initialPrompt = "long";
    QStringList codexEvents;
    const QUuid codex = broker.spawn(args, [&](const QString& text) { codexEvents << text; });
    // The second start in the log is the codex turn, which makes back() its pid.
    ASSERT_TRUE(waitUntil([&] { return broker.isRunning(codex) && starts().size() == 2; }));
    const qint32 turn = starts().back().at("pid").get<qint32>();

    QSet<qint32> signalled;
    for (const auto& identity : broker.terminateAll())
        signalled.insert(identity.pid);
    // Exactly these three, in whatever order: the engine, its child and the turn's process.
    EXPECT_EQ(signalled, (QSet<qint32> {engine, child, turn}));
    EXPECT_FALSE(broker.isRunning(claude));
    EXPECT_FALSE(broker.isRunning(codex));
    EXPECT_EQ(codexEvents.last(), R"({"type":"_closed"})");
    for (const qint32 pid : {engine, child, turn})
        EXPECT_TRUE(waitUntil([&] { return processGone(pid); })) << pid;
    // Sessions already stopped are not reported a second time.
    EXPECT_TRUE(broker.terminateAll().empty());
}

TEST_F(BrisentaLifetime, TheQuitWaitsForTheGraceAndKillsWhatIgnoredTheTermination)
{
    // The broker's own escalation comes too late: only the quit's wait can end them.
    auto patient = std::make_shared<FoundationEngineLauncher>();
    patient->terminationGrace = 60;
    broker.setLauncher(patient);
    broker.terminationGrace = 60;
    spawnClaude({{"ignoreTerm", true}, {"start", {stubbornChild}}}, 1);
    const qint32 engine = enginePid();
    const qint32 child = childPids().at(0);
    const auto began = std::chrono::steady_clock::now();
    broker.terminateAllBeforeQuit();
    // The call blocks for the full five seconds, because neither process gives way to SIGTERM.
    EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
    // Killed on the way out: a SIGKILL takes effect once the process is next scheduled.
    for (const qint32 pid : {engine, child})
        EXPECT_TRUE(waitUntil([&] { return processGone(pid); })) << pid;
    // The engine logged a signal, so SIGTERM reached it before it was killed.
    EXPECT_TRUE(fakeLog(log(), "signal").size() >= 1);
}

TEST_F(BrisentaLifetime, ReplacedReceiverGetsTheLaterLines)
{
    // No children are expected, so the wait in spawnClaude is satisfied at once.
    const QUuid id = spawnClaude(Json::object(), 0);
    QStringList adopted;
    broker.replaceReceiver(id, [&](const QString& text) { adopted << text; });
    // An unknown id with an empty receiver must have no effect on the running session.
    broker.replaceReceiver(QUuid::createUuid(), nullptr);
    broker.write(id, "hi");
    ASSERT_TRUE(waitUntil([&] { return adopted.size() == 3; }));
    // The replacement came before the first write, so the original receiver gets nothing.
    EXPECT_TRUE(received.isEmpty());
    broker.kill(id, false);
    // The closing line goes to the new receiver as well.
    EXPECT_EQ(adopted.last(), R"({"type":"_closed"})");
}

TEST_F(BrisentaLifetime, AnUnknownIdOnlyLogs)
{
    const QUuid id = QUuid::createUuid();
    broker.interrupt(id);
    // With no session there is no process to hand back, so the pointer is null.
    EXPECT_TRUE(broker.kill(id, false).isNull());
    EXPECT_FALSE(broker.canReleaseIdle(id));
    EXPECT_FALSE(broker.isRunning(id));
    EXPECT_TRUE(phoneLogText().contains("agent/cli-interrupt session=" + uuidText(id)));
}
