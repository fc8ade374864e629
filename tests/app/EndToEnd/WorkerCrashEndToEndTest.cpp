// The built program killed outright while an isolated worker is in a long tool
// step: nothing of the worker's engine outlives it, and at the next start its
// cut-off turn sent again runs on one engine alone. With the real claude, whose
// Bash tool starts the step in a session of its own, nothing is left working in
// the worker's checkout, and the step never writes there.

#include "core/System/ProcessTable.h"
#include "tests/app/EndToEnd/EndToEndFixture.h"
#include "tests/support/ModelStandIn.h"
#include "tests/support/RealPeer.h"

#include <QFile>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>

using namespace mirovanti;

namespace {

// Every process whose working folder is the folder or below it, whoever its parent is now: the folder is
// the run's own, so whatever works there was started by it.
QList<qint32> workingIn(const QString& folder)
{
    QList<qint32> found;
    for (const qint32 pid : ProcessTable::pids()) {
        const std::optional<QString> working = ProcessTable::workingFolder(pid);
        const std::optional<ProcessInfo> info = ProcessTable::info(pid);
        if (working && (*working == folder || working->startsWith(folder + u'/')) && info && info->state != 'Z')
            found << pid;
    }
    return found;
}

std::string described(const QList<qint32>& pids)
{
    std::string text;
    for (const qint32 pid : pids)
        text += std::to_string(pid) + " "
            + ProcessTable::arguments(pid).value_or(QStringList()).join(u' ').toStdString() + "\n";
    return text;
}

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

    // The real claude where npm installs it for one user, behind a script that notes every start (its pid,
    // folder and arguments) and then becomes it; it talks to the stand-in.
    void installRealClaude(const QString& cli, const test::ModelStandIn& standIn)
    {
        const QString installed = home.filePath(QStringLiteral(".local/bin/claude"));
        ASSERT_TRUE(QFile::remove(installed));
        QFile script(installed);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\t%s\\t%s\\n' \"$$\" \"$PWD\" \"$*\" >> '%1'\nexec '%2' \"$@\"\n")
                         .arg(claudeStartsPath(), cli)
                         .toUtf8());
        script.close();
        ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        extraEnvironment.insert(QStringLiteral("ANTHROPIC_BASE_URL"), standIn.url());
        extraEnvironment.insert(QStringLiteral("ANTHROPIC_AUTH_TOKEN"), QStringLiteral("stand-in-token"));
        extraEnvironment.insert(QStringLiteral("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC"), QStringLiteral("1"));
        // claude refuses to bypass permissions as root outside a sandbox.
        if (::geteuid() == 0)
            extraEnvironment.insert(QStringLiteral("IS_SANDBOX"), QStringLiteral("1"));
    }

    // What the model was asked, the last message of each request, for a failure's account.
    static std::string asked(const test::ModelStandIn& standIn)
    {
        std::string text;
        for (const Json& request : standIn.requests(QStringLiteral("/v1/messages"))) {
            const Json messages = request.at("body").value("messages", Json::array());
            text += (request.at("body").contains("tools") ? "with tools: " : "without tools: ")
                + (messages.empty() ? std::string() : messages.back().dump().substr(0, 600)) + "\n";
        }
        return text;
    }

    QString claudeStartsPath() const { return home.filePath(QStringLiteral("claude-starts")); }

    // The noted starts of claude, each as its pid, folder and arguments.
    QList<QStringList> claudeStarts() const
    {
        QList<QStringList> starts;
        QFile file(claudeStartsPath());
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray& line : file.readAll().split('\n'))
                if (!line.isEmpty())
                    starts << QString::fromUtf8(line).split(u'\t');
        return starts;
    }
};

// Kills whatever still works in the folder when the test ends, the program first: a failed run leaves
// nothing behind.
class SweptFolder {
public:
    SweptFolder(std::unique_ptr<ChildProcess>& program, const QString& folder)
        : m_program(program)
        , m_folder(folder)
    {
    }
    ~SweptFolder()
    {
        if (m_program) {
            m_program->sendSignal(SIGKILL);
            m_program->waitForFinished(5000);
        }
        if (m_folder.isEmpty())
            return;
        test::waitUntil([&] {
            const QList<qint32> left = workingIn(m_folder);
            for (const qint32 pid : left)
                ::kill(pid, SIGKILL);
            return left.isEmpty();
        });
    }
    void setFolder(const QString& folder) { m_folder = folder; }

private:
    std::unique_ptr<ChildProcess>& m_program;
    QString m_folder;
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

TEST_F(WorkerCrashEndToEnd, AKilledProgramLeavesNothingOfTheWorkersClaudeBashStepAndItsFileIsNeverWritten)
{
    const QString cli = test::realPeerCLI(QStringLiteral("claude"));
    if (cli.isEmpty())
        SKIP_MISSING(test::realPeerMissing(QStringLiteral("claude")));
    // The worker's step notes its shell's pid, waits and then writes a file in the checkout. The step of the
    // turn sent again waits longer: once it is done, the first one's wait is over. Both stay under the half
    // minute past which the program's tool hook sends a wait to the background, ending the turn. The steps
    // go only to the worker's engine: the main conversation, told of its worker, asks the model too.
    const QString stepPids = home.filePath(QStringLiteral("step-pids"));
    const std::string inAWorker
        = "Primary working directory: " + home.filePath(QStringLiteral(".local/share/Mirovanti/engine/")).toStdString();
    const auto forTheWorker = [&](Json reply) {
        reply["for"] = inAWorker;
        return reply;
    };
    const auto bash = [&](const QString& command) {
        return forTheWorker({ { "tool",
            { { "name", "Bash" },
                { "input", { { "command", command.toStdString() }, { "description", "Wait, then write" } } } } } });
    };
    test::ModelStandIn standIn(Json::array({
        bash(QStringLiteral("echo $$ >> '%1'; sleep 20; echo late > written.txt").arg(stepPids)),
        bash(QStringLiteral("sleep 28; echo again > resent.txt")),
        forTheWorker({ { "text", "Done again." } }),
    }));
    const auto workerAsked = [&] {
        std::vector<Json> asked = standIn.conversationRequests(QStringLiteral("/v1/messages"));
        return std::count_if(asked.begin(), asked.end(),
            [&](const Json& request) { return request.dump().find(inAWorker) != std::string::npos; });
    };
    ASSERT_NE(standIn.port(), 0);
    ASSERT_NO_FATAL_FAILURE(installRealClaude(cli, standIn));
    const Project project = seedProject(QStringLiteral("shop"));
    ASSERT_NO_FATAL_FAILURE(commitReadme(project));
    skipEngineSetup();
    SweptFolder swept(program, {});

    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("shop"); }, 30000))
        << contextLog().toStdString();
    // The worker is started isolated through the agent tool, as an orchestrating agent starts one.
    const QString agentTool = home.filePath(
        QStringLiteral(".local/share/Mirovanti/agent/stage/") + uuidText(project.id) + QStringLiteral("/agent"));
    const HostProcessResult started = runAsAgent(agentTool,
        { QStringLiteral("start"), QStringLiteral("Long work"), QStringLiteral("long work"), QStringLiteral("--engine"),
            QStringLiteral("claude"), QStringLiteral("--isolated") });
    const Json reply = parseJson(started.stdout);
    ASSERT_EQ(reply.value("workspace", ""), "worktree") << reply.dump() << started.stderr.toStdString();
    const QString worker = QString::fromStdString(reply.value("started", ""));
    const QString checkout
        = home.filePath(QStringLiteral(".local/share/Mirovanti/engine/") + worker + QStringLiteral("/workspace/checkout"));
    swept.setFolder(checkout);
    // Only a guard: a real CLI's turn takes many times its quiet seconds with every core busy.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            QFile noted(stepPids);
            return noted.open(QIODevice::ReadOnly) && noted.readAll().trimmed().toInt() > 0;
        },
        180000))
        << asked(standIn) << contextLog().toStdString();
    ASSERT_FALSE(workingIn(checkout).isEmpty()) << "the step works in the worker's checkout";

    // The program is killed: within 5 s nothing works in the checkout any more, so nothing can write there.
    program->sendSignal(SIGKILL);
    ASSERT_TRUE(program->waitForFinished(10000));
    program.reset();
    QList<qint32> left;
    EXPECT_TRUE(test::waitUntil([&] { return (left = workingIn(checkout)).isEmpty(); }, 5000))
        << "still working in the worker's checkout after the kill:\n" << described(left);
    if (!left.isEmpty()) {
        // What outlived the program runs its course: whether it writes into the checkout is seen when it ends.
        test::waitUntil([&] { return workingIn(checkout).isEmpty(); }, 120000);
        EXPECT_FALSE(QFile::exists(checkout + QStringLiteral("/written.txt")))
            << "the step left running wrote into the worker's checkout";
    }

    // The next start: the worker's cut-off turn sent again runs on one engine, and its step runs to its end.
    const qsizetype startsBefore = claudeStarts().size();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("shop"); }, 30000))
        << contextLog().toStdString();
    ASSERT_TRUE(clickCardUntil(QStringLiteral("Orchestrator"),
        [&] { return note(QStringLiteral("panel Orchestrator")) == QLatin1String("shown"); }));
    ASSERT_TRUE(clickDrawnUntil(QStringLiteral("thread card Long work"),
        [&] { return note(QStringLiteral("place.composer.sendAgain.") + worker).contains(u','); }));
    const auto askedBefore = workerAsked();
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.composer.sendAgain.") + worker,
        [&] { return workerAsked() > askedBefore; }))
        << asked(standIn) << contextLog().toStdString();
    // The resent step's result asks the model for the turn's last words.
    ASSERT_TRUE(test::waitUntil([&] { return workerAsked() > askedBefore + 1; }, 180000))
        << asked(standIn) << contextLog().toStdString();
    EXPECT_TRUE(QFile::exists(checkout + QStringLiteral("/resent.txt")))
        << "the resent step works in the checkout; the model was asked:\n" << asked(standIn);
    EXPECT_FALSE(QFile::exists(checkout + QStringLiteral("/written.txt")))
        << "the cut-off step wrote into the worker's checkout";
    QStringList engines;
    for (const QStringList& start : claudeStarts().mid(startsBefore))
        if (start.value(1) == checkout && start.value(2).contains(QLatin1String("stream-json")))
            engines << start.join(u' ');
    EXPECT_EQ(engines.size(), 1) << "engines started in the worker's checkout after the restart:\n"
                                 << engines.join(u'\n').toStdString();
}
