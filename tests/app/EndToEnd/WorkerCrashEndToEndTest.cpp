// The built program killed outright while an isolated worker is in a long tool
// step: nothing of the worker's engine outlives it, and at the next start its
// cut-off turn sent again runs on one engine alone.

#include "tests/app/EndToEnd/EndToEndFixture.h"

#include <QFile>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>

using namespace mirovanti;

namespace {

class WorkerCrashEndToEnd : public test::EndToEndFixture {
protected:
    // The engines and the steps they started, as the log names them.
    std::vector<qint32> loggedProcesses(const char* event) const
    {
        std::vector<qint32> pids;
        for (const Json& entry : engineLog())
            if (entry.value("event", "") == event)
                pids.push_back(entry.value("pid", 0));
        return pids;
    }

    // Waits for the process to end; false when it still runs at the guard.
    static bool endsWithin(qint32 pid, int guardMs)
    {
        const int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
        if (pidfd < 0)
            return errno == ESRCH;
        pollfd ended {pidfd, POLLIN, 0};
        const bool gone = poll(&ended, 1, guardMs) == 1;
        ::close(pidfd);
        return gone;
    }

    static bool running(qint32 pid)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        return !line.mid(line.lastIndexOf(')') + 2, 1).startsWith('Z');
    }
};

} // namespace

TEST_F(WorkerCrashEndToEnd, AKilledProgramLeavesNoEngineOfTheWorkerAndSendAgainRunsOneEngine)
{
    const Project project = seedProject(QStringLiteral("shop"));
    ASSERT_NO_FATAL_FAILURE(commitReadme(project));
    skipEngineSetup();

    // As in a quit's run: the main conversation's first turn starts an isolated worker; every turn then
    // runs a long step of its own in the engine's group, and holds its tool call.
    const QString agentTool = home.filePath(
        QStringLiteral(".local/share/Mirovanti/agent/stage/") + uuidText(project.id) + QStringLiteral("/agent"));
    const QString asked = home.filePath(QStringLiteral("worker-asked"));
    const QString started = home.filePath(QStringLiteral("worker-started"));
    const QString startWorker = QStringLiteral("mkdir '%1' 2>/dev/null && exec '%2' start 'Long work' 'long work' "
                                               "--engine claude --isolated > '%3' 2>&1")
                                    .arg(asked, agentTool, started);
    QFile scenario(home.filePath(QStringLiteral("scenario.json")));
    ASSERT_TRUE(scenario.open(QIODevice::WriteOnly | QIODevice::Truncate));
    scenario.write(QByteArray(R"({"claude":{"onUser":[
        {"stdout":{"type":"user","message":{"role":"user","content":"{content}"}}},
        {"spawn":["/bin/sh","-c",START]},
        {"spawn":["sleep","600"]},
        {"stdout":{"type":"assistant","message":{"id":"m1","role":"assistant","content":[
            {"type":"tool_use","id":"toolu_1","name":"Bash","input":{"command":"make","description":"Build"}}]}}},
        {"wait":true}],
        "commands":{"auth status":[{"stdout":"{\"loggedIn\":true,\"email\":\"e2e@example.com\"}"}]}},
      "codex":{"commands":{"login status":[{"stdout":"Logged in using ChatGPT"}]}}})")
                       .replace("START", QByteArray::fromStdString(Json(startWorker.toStdString()).dump())));
    scenario.close();

    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("shop"); }, 30000))
        << contextLog().toStdString();
    ASSERT_NO_FATAL_FAILURE(sendMessage(QStringLiteral("orchestrate")));
    // Only a guard: with every core busy the worktree and the engines' starts take long.
    ASSERT_TRUE(test::waitUntil(
        [&] { return engineReads("orchestrate") > 0 && engineReads("long work") > 0 && loggedProcesses("child").size() >= 4; },
        120000))
        << contextLog().toStdString();
    QString worker;
    {
        QFile answer(started);
        ASSERT_TRUE(answer.open(QIODevice::ReadOnly));
        const Json reply = parseJson(answer.readAll());
        ASSERT_EQ(reply.value("workspace", ""), "worktree") << reply.dump();
        worker = QString::fromStdString(reply.value("started", ""));
    }

    // The program is killed: its engines and their steps end with it, within seconds.
    program->sendSignal(SIGKILL);
    ASSERT_TRUE(program->waitForFinished(10000));
    program.reset();
    std::vector<qint32> engines = loggedProcesses("start");
    const std::vector<qint32> steps = loggedProcesses("child");
    std::vector<qint32> all = engines;
    all.insert(all.end(), steps.begin(), steps.end());
    for (const qint32 pid : all)
        EXPECT_TRUE(endsWithin(pid, 5000)) << "process " << pid << " outlived the program";

    // The next start: the worker's cut-off turn sent again runs on one engine, none beside it.
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("shop"); }, 30000))
        << contextLog().toStdString();
    ASSERT_TRUE(clickCardUntil(QStringLiteral("Orchestrator"),
        [&] { return note(QStringLiteral("panel Orchestrator")) == QLatin1String("shown"); }));
    ASSERT_TRUE(clickDrawnUntil(QStringLiteral("thread card Long work"),
        [&] { return note(QStringLiteral("place.composer.sendAgain.") + worker).contains(u','); }));
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.composer.sendAgain.") + worker,
                                [&] { return engineReads("long work") >= 2; }))
        << contextLog().toStdString();
    int live = 0;
    for (const Json& entry : engineLog()) {
        const Json argv = entry.value("argv", Json::array());
        if (entry.value("event", "") == "start" && entry.value("cwd", "").find("/workspace/checkout") != std::string::npos
            && std::find(argv.begin(), argv.end(), "--no-session-persistence") == argv.end()
            && running(entry.value("pid", 0)))
            ++live;
    }
    EXPECT_EQ(live, 1) << "engines running in the worker's checkout";
}
