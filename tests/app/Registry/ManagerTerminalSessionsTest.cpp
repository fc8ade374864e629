// Agents use the project's terminal tabs through the manager command.

#include "tests/app/Registry/RegistryFixture.h"
#include "tests/support/SignedInEngines.h"

#include "app/Harness/Commands/ManagerCommands.h"
#include "app/Store/ProjectStore.h"
#include "app/Terminal/AppTerminalView.h"
#include "app/Terminal/TerminalController.h"
#include "app/Terminal/TerminalRegistry.h"

#include "app/Engines/EngineAvailability.h"
#include "core/Agent/ShellEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Starts real shells and engines in the tabs of one project and works them through the manager's
// session commands. A start reply gives the session's ID under "started"; `idOf` takes it out,
// `named` puts it into the body of later calls, and `TerminalRegistry` leads from it to the
// controller that tells whether the process runs. Processes work at their own pace, so tests wait
// for a state or for text on the screen before they send or compare. The registry outlives a test,
// which is why `TearDown` closes every terminal the store knows.
class ManagerTerminals : public RegistryFixture {
protected:
    void SetUp() override
    {
        RegistryFixture::SetUp();
        storeFile = dir.path() + "/projects.json";
        store = std::make_unique<ProjectStore>(storeFile);
        QDir().mkpath(dir.path() + "/web");
        web = store->addProject(dir.path() + "/web");
    }
    // The terminals are closed while the store can still list its projects, before the base class
    // tears down and the store is released.
    void TearDown() override
    {
        for (const Project& project : store->projects())
            TerminalRegistry::shared().closeAll(project);
        RegistryFixture::TearDown();
        store.reset();
    }
    // The reply comes back unchecked. It names the new session, whose controller the registry
    // already has, though the shell may not be running yet.
    Json startShell() { return ManagerCommands::sessionStart(Json { { "kind", "shell" } }, *store, web); }
    static Json named(const QString& id, Json body = Json::object())
    {
        body["session"] = id.toStdString();
        return body;
    }

    QString storeFile;
    std::unique_ptr<ProjectStore> store;
    Project web;
};

// Empty when the reply holds no error, so a success can be checked with the same comparison as a
// failure.
std::string failure(const Json& reply)
{
    return reply.contains("error") ? reply["error"].get<std::string>() : std::string();
}

// Only for the reply to a start that worked: a refused one has no "started" to read.
QString idOf(const Json& reply)
{
    return QString::fromStdString(reply["started"].get<std::string>());
}

} // namespace

TEST_F(ManagerTerminals, AShellTypesReadsAndStops)
{
    const Json first = startShell();
    const Json second = startShell();
    EXPECT_EQ(first["title"], "shell");
    // A second tab of the same kind gets a number, so the titles stay distinct.
    EXPECT_EQ(second["title"], "shell 2");
    EXPECT_FALSE(first.contains("engine"));
    EXPECT_EQ(ManagerCommands::sessions(*store)["count"], 2);

    const QString id = idOf(first);
    TerminalController* controller = TerminalRegistry::shared().existingController(*parseUuid(id));
    ASSERT_NE(controller, nullptr);
    // The start returns before the shell is up, so nothing is typed until it runs.
    ASSERT_TRUE(waitUntil([&] { return controller->isRunning(); }, 30000));
    // A unique lower-case prefix names the session.
    const QString prefix = id.left(8).toLower();
    // "echo hi" has 7 characters; the Enter that runs the line is not counted.
    EXPECT_EQ(ManagerCommands::sessionSend(named(prefix, Json { { "text", "echo hi" } })), (Json { { "sent", 7 } }));
    // Compares whole lines. The screen also shows the typed command, and a plain search for "hi"
    // would find it there before the shell had answered.
    EXPECT_TRUE(waitUntil(
        [&] {
            const Json out = ManagerCommands::sessionOutput(named(id));
            return QString::fromStdString(out["output"].get<std::string>()).split('\n').contains("hi");
        },
        30000));
    // Asking for 0 lines is raised to one, so the answer has no line break.
    const Json one = ManagerCommands::sessionOutput(named(id, Json { { "lines", 0 } }));
    EXPECT_FALSE(QString::fromStdString(one["output"].get<std::string>()).contains('\n'));
    // "exit" is null as long as the shell runs.
    EXPECT_EQ(one["exit"], nullptr);
    EXPECT_EQ(failure(ManagerCommands::sessionSend(named(id, Json { { "text", " " } }))), "nothing to send");
    EXPECT_EQ(failure(ManagerCommands::sessionOutput(named("zzzz"))), "no such session");

    // Stopping does more than end the process: the controller leaves the registry, and the session
    // leaves the store and its file.
    EXPECT_EQ(ManagerCommands::sessionStop(named(id), *store), (Json { { "stopped", id.toStdString() } }));
    EXPECT_EQ(TerminalRegistry::shared().existingController(*parseUuid(id)), nullptr);
    // Writes the store out now, so that the file read next holds the state after the stop.
    store->save();
    QFile saved(storeFile);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_FALSE(saved.readAll().contains(id.toUtf8()));
    EXPECT_EQ(ManagerCommands::sessions(*store)["count"], 1);
}

TEST_F(ManagerTerminals, AnEndedSessionTakesNoInput)
{
    const QString id = idOf(startShell());
    TerminalController* controller = TerminalRegistry::shared().existingController(*parseUuid(id));
    ASSERT_NE(controller, nullptr);
    ASSERT_TRUE(waitUntil([&] { return controller->isRunning(); }, 30000));
    // Ends the shell with a status that is neither 0 nor 1, so the number reported below can only
    // have come from this command.
    ManagerCommands::sessionSend(named(id, Json { { "text", "exit 3" } }));
    ASSERT_TRUE(waitUntil([&] { return !controller->isRunning(); }, 30000));
    EXPECT_EQ(failure(ManagerCommands::sessionSend(named(id, Json { { "text", "echo" } }))), "that session has finished");
    // A finished session refuses input, but its output and exit status can still be read.
    EXPECT_EQ(ManagerCommands::sessionOutput(named(id))["exit"], 3);
}

TEST_F(ManagerTerminals, PrefixesNameOneSessionAndOutputIsBounded)
{
    // Two shells whose ids share their first four characters.
    SessionSpec one = SessionSpec::make("one", SessionSpec::Kind::shell());
    one.id = *parseUuid("ABCD1111-0000-4000-8000-000000000001");
    SessionSpec two = SessionSpec::make("two", SessionSpec::Kind::shell());
    two.id = *parseUuid("ABCD2222-0000-4000-8000-000000000002");
    std::vector<Project> projects = store->projects();
    // Replaces the project's sessions with these two, because started ones would get IDs that the
    // test cannot choose.
    projects[0].sessions = { one, two };
    store->setProjects(projects);
    TerminalController* first = TerminalRegistry::shared().controller(one, web);
    TerminalRegistry::shared().controller(two, web);
    ASSERT_TRUE(waitUntil([&] { return first->isRunning(); }, 30000));
    // A screen taller than the longest answer.
    first->termView()->resize(900, 8000);
    first->termView()->show();

    // "abcd" fits both IDs. An ambiguous prefix is answered like an unknown one, so text never
    // lands in a tab picked by chance. One more character, "abcd1", is enough to decide.
    EXPECT_EQ(failure(ManagerCommands::sessionSend(named("abcd", Json { { "text", "echo" } }))), "no such session");
    EXPECT_EQ(ManagerCommands::sessionSend(named("abcd1", Json { { "text", "seq 1 300" } })), (Json { { "sent", 9 } }));
    const auto output = [&](int lines) {
        return QString::fromStdString(
            ManagerCommands::sessionOutput(named("ABCD1111", Json { { "lines", lines } }))["output"].get<std::string>());
    };
    ASSERT_TRUE(waitUntil([&] { return output(1000).split('\n').contains("300"); }, 30000));
    const QStringList most = output(1000).split('\n');
    // 1000 lines are asked for and at most 200 come back, counted from the end. Of the numbers 1
    // to 300 that leaves roughly the last 200, so 150 is among them and 50 is not.
    EXPECT_LE(most.size(), 200);
    EXPECT_TRUE(most.contains("150"));
    EXPECT_FALSE(most.contains("50"));
}

namespace {

// A claude on the terminals' search path that asks the folder-trust question unless its folder is trusted.
class ManagerClaudeTerminals : public ManagerTerminals {
protected:
    // The old `PATH` and `SHELL` are saved before they are replaced. The fake claude's folder
    // comes first in the search, and `refreshPath` has to follow each change of `PATH` for the
    // terminals to use it. The engine is installed as signed in, and the configuration file is
    // removed so that no folder starts out trusted.
    void SetUp() override
    {
        ManagerTerminals::SetUp();
        savedPath = qgetenv("PATH");
        savedShell = qgetenv("SHELL");
        qputenv("PATH", (QFileInfo(fake("trust-question/claude")).path() + ":/usr/bin:/bin").toUtf8());
        qputenv("SHELL", fake("login-shell").toUtf8());
        ShellEnvironment::refreshPath();
        EngineStatus claude = EngineStatus::notInstalled(HarnessProvider::claude);
        claude.executable = fake("trust-question/claude");
        claude.accounts.push_back({ QUuid::createUuid(), EngineStatus::SignIn::yes });
        EngineAvailability::install(std::make_unique<EngineAvailability>(std::vector<EngineStatus> { claude }));
        QFile::remove(configFile());
    }
    // The terminals close first, while their environment is still in place. After that the
    // engines, the variables and the search path are put back, since all of them are shared with
    // the tests that follow.
    void TearDown() override
    {
        ManagerTerminals::TearDown();
        test::installSignedInEngines();
        qputenv("PATH", savedPath);
        qputenv("SHELL", savedShell);
        ShellEnvironment::refreshPath();
        QFile::remove(configFile());
    }
    static QString configFile() { return home() + "/.claude.json"; }
    static QString output(const QString& id)
    {
        return QString::fromStdString(ManagerCommands::sessionOutput(named(id))["output"].get<std::string>());
    }
    // Gives null for a session that is not listed. Its "running" is then null too, which does not
    // equal false, so a wait for an ended session goes on instead of passing by mistake.
    Json listed(const QString& id) const
    {
        const Json all = ManagerCommands::sessions(*store);
        for (const Json& entry : all["sessions"])
            if (entry["id"] == id.toStdString())
                return entry;
        return Json();
    }
    // A claude that quits at its start (no network), first on the search path.
    void useQuittingClaude()
    {
        const QString quitting = dir.path() + "/quitting";
        QDir().mkpath(quitting);
        QFile script(quitting + "/claude");
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho 'claude: no network'\nexit 1\n");
        // Closed before anything runs it: the text must be on disk, and Linux refuses to execute a
        // file that is still open for writing.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Leaves out the folder of the other fake, so this claude is the one found. `TearDown`
        // restores the value saved in `SetUp`.
        qputenv("PATH", (quitting + ":/usr/bin:/bin").toUtf8());
        ShellEnvironment::refreshPath();
    }

    QByteArray savedPath;
    QByteArray savedShell;
};

} // namespace

TEST_F(ManagerClaudeTerminals, AClaudeSessionStartsPastTheTrustQuestionAndRunsWhatIsSent)
{
    // With no kind in the body, a claude session is started.
    const Json started = ManagerCommands::sessionStart(Json::object(), *store, web);
    ASSERT_EQ(failure(started), "") << started.dump();
    EXPECT_EQ(started["engine"], "claude");
    const QString id = idOf(started);
    TerminalController* controller = TerminalRegistry::shared().existingController(*parseUuid(id));
    ASSERT_NE(controller, nullptr);
    // The fake reaches this text only once the trust question is out of the way, so seeing it
    // shows that the start got past the question by itself.
    ASSERT_TRUE(waitUntil([&] { return output(id).contains("Ready for a prompt."); })) << output(id).toStdString();
    EXPECT_EQ(ManagerCommands::sessionSend(named(id, Json { { "text", "echo hello" } })), (Json { { "sent", 10 } }));
    EXPECT_TRUE(waitUntil([&] { return output(id).contains("you said: echo hello"); })) << output(id).toStdString();
    EXPECT_TRUE(controller->isRunning());
    QFile file(configFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const Json config = Json::parse(file.readAll().toStdString());
    // The folder is recorded under its canonical path, with symbolic links resolved, so the test
    // has to look it up by the same form.
    EXPECT_EQ(config["projects"][QFileInfo(web.path).canonicalFilePath().toStdString()]["hasTrustDialogAccepted"], true);
}

TEST_F(ManagerClaudeTerminals, KeysAreRefusedWhileTheSessionAsksItsStartUpQuestion)
{
    // A claude typed into a shell of a folder nobody marked trusted.
    QDir().mkpath(dir.path() + "/elsewhere");
    const QString id = idOf(startShell());
    TerminalController* controller = TerminalRegistry::shared().existingController(*parseUuid(id));
    ASSERT_TRUE(waitUntil([&] { return controller->isRunning(); }));
    // The quotes keep a path with blanks in one piece. The fake is run by its full path, from a
    // shell session, so the manager never started an engine in this folder.
    const QString line = "cd '" + dir.path() + "/elsewhere' && '" + fake("trust-question/claude") + "'";
    EXPECT_EQ(ManagerCommands::sessionSend(named(id, Json { { "text", line } })), (Json { { "sent", line.size() } }));
    // The question has to be on the screen before text is sent, because the refusal depends on it.
    ASSERT_TRUE(waitUntil([&] { return output(id).contains("Enter to confirm"); })) << output(id).toStdString();
    EXPECT_EQ(failure(ManagerCommands::sessionSend(named(id, Json { { "text", "echo hello" } }))),
        "that session is waiting at its start-up question \"Is this a project you created or one you trust?\" — the "
        "person answers it in the session's tab; nothing was sent");
    EXPECT_FALSE(output(id).split('\n').contains("No, exit")) << "the question is still unanswered";
}

// A claude that quits at its start (no network) leaves the shell started after
// it: the tab is listed as no longer running, and text is refused rather than
// run by the shell as a command.
TEST_F(ManagerClaudeTerminals, TextForAnEngineThatHasExitedIsRefusedAndTheTabListedAsEnded)
{
    ASSERT_NO_FATAL_FAILURE(useQuittingClaude());
    const QString id = idOf(ManagerCommands::sessionStart(Json::object(), *store, web));
    // Waits for both: the message shows that the engine ran, and the list shows that its end was
    // noticed.
    ASSERT_TRUE(waitUntil([&] { return output(id).contains("claude: no network") && listed(id)["running"] == false; }))
        << output(id).toStdString() << listed(id).dump();
    EXPECT_EQ(failure(ManagerCommands::sessionSend(named(id, Json { { "text", "rm -rf build" } }))),
        "the claude in that session has exited; read `session output`");
    EXPECT_EQ(ManagerCommands::sessionOutput(named(id))["running"], false);
    // Typed text would be echoed by the terminal, so its absence shows that the line never reached
    // the shell.
    EXPECT_FALSE(output(id).contains("rm -rf build")) << output(id).toStdString();

    // A plain shell takes text as always.
    const QString shell = idOf(startShell());
    TerminalController* controller = TerminalRegistry::shared().existingController(*parseUuid(shell));
    ASSERT_TRUE(waitUntil([&] { return controller->isRunning(); }));
    EXPECT_EQ(ManagerCommands::sessionSend(named(shell, Json { { "text", "echo typed" } })), (Json { { "sent", 10 } }));
}

// A login shell that is a script starting the real one runs a command again (`sh -c`) after the engine
// has ended: the session stays ended, and text is still refused.
TEST_F(ManagerClaudeTerminals, AnEngineSeenEndedStaysEndedWhileTheLoginShellStartsTheRealOne)
{
    ASSERT_NO_FATAL_FAILURE(useQuittingClaude());
    // Each step of the login shell waits on the hold until the test lets it go on. A step that opens the
    // hold while the test's write to the step before is still open reads its end, not a line, and waits again.
    const QByteArray hold = QFile::encodeName(dir.path() + "/hold");
    // Opening a named pipe for reading blocks until something opens it for writing, which lets the
    // test halt the shell script at a chosen point.
    ASSERT_EQ(::mkfifo(hold.constData(), 0600), 0);
    const QByteArray waitOnHold = "until read _ < '" + hold + "'; do :; done";
    QFile shell(dir.path() + "/login-shell");
    ASSERT_TRUE(shell.open(QIODevice::WriteOnly));
    // A call with `-c`, as used for running a command, goes straight to bash. Any other call waits
    // on the hold, becomes `sh -c`, waits once more and ends as a login bash. Each step uses
    // `exec`, so the process ID stays the same throughout.
    shell.write("#!/bin/sh\n"
                "case \" $* \" in *\" -c \"*) exec /bin/bash \"$@\" ;; esac\n"
                + waitOnHold + "\n"
                "exec /bin/sh -c \"" + waitOnHold + "; exec /bin/bash -l\"\n");
    shell.close();
    shell.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("SHELL", shell.fileName().toUtf8());
    // Lets one waiting step go on. A non-blocking open for writing fails as long as nobody reads
    // the pipe, so retrying it also waits for the script to reach its hold. One line break
    // satisfies one `read`. The result is false if no reader turned up in time.
    const auto goOn = [&] {
        int fifo = -1;
        const bool read = waitUntil([&] { return (fifo = ::open(hold.constData(), O_WRONLY | O_NONBLOCK)) >= 0; });
        if (read) {
            EXPECT_EQ(::write(fifo, "\n", 1), 1);
            ::close(fifo);
        }
        return read;
    };

    const QString id = idOf(ManagerCommands::sessionStart(Json::object(), *store, web));
    ASSERT_TRUE(waitUntil([&] { return output(id).contains("claude: no network") && listed(id)["running"] == false; }))
        << output(id).toStdString() << listed(id).dump();
    TerminalController* controller = TerminalRegistry::shared().existingController(*parseUuid(id));
    ASSERT_TRUE(goOn());
    // Linux lists a process's arguments here, separated by zero bytes. Finding "-c" as a whole
    // argument shows that the script has moved on to its second step.
    QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(controller->termView()->processID()));
    ASSERT_TRUE(waitUntil([&] {
        // An open `QFile` cannot be opened again, and each try needs a fresh look at the
        // arguments.
        commandLine.close();
        return commandLine.open(QIODevice::ReadOnly) && commandLine.readAll().split('\0').contains("-c");
    }));
    // The process now looks like a shell running a command, much as it did while the engine ran.
    // The session must not be taken for running again.
    EXPECT_EQ(listed(id)["running"], false);
    EXPECT_EQ(failure(ManagerCommands::sessionSend(named(id, Json { { "text", "rm -rf build" } }))),
        "the claude in that session has exited; read `session output`");
    // Releases the second hold, so the script goes on to the real login shell instead of staying
    // blocked on the pipe.
    ASSERT_TRUE(goOn());
}

TEST(ManagerApproval, OnlyAPushAsksAndAForcePushWarns)
{
    Project web;
    web.name = "web";
    // A commit stays on this computer and needs no approval, so nothing is returned.
    EXPECT_FALSE(ManagerCommands::approval("git/commit", web, false, std::nullopt));
    const auto push = ManagerCommands::approval("git/push", web, false, std::nullopt);
    ASSERT_TRUE(push);
    EXPECT_EQ(push->summary, "Push web");
    EXPECT_EQ(push->detail, "Push web to its remote.");
    // With a remote given, the text names it instead of saying "its remote", and forcing adds the
    // warning about rewritten history.
    const auto force = ManagerCommands::approval("git/push", web, true, QStringLiteral("git@host:web.git"));
    EXPECT_EQ(force->summary, "Force-push web");
    EXPECT_EQ(force->detail, "Force-push web to git@host:web.git. This rewrites history others may have pulled.");
}
