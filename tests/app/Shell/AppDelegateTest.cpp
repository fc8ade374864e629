/*
 * Tests how the application decides to quit, what it saves and stops on the way out, and what it
 * starts at launch. The fixture replaces the delegate's question, its failure report and its exit
 * with recorders, so a whole quit can run while the test process lives on. Some tests ask for the
 * immediate reply; others start the full quit and wait for the exit counter. Editors, terminals,
 * settings and the design runner are shared by the process, so tests undo what they leave there.
 * The last part builds complete applications to check launch steps and windows.
 */
#include "app/Agent/DesignTeamRunner.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Meet/MeetRooms.h"
#include "app/Meet/MeetSession.h"
#include "app/Host/HostRegistry.h"
#include "app/Host/SSHConnection.h"
#include "app/Tasks/TaskStore.h"
#include "core/Host/LocalHost.h"
#include "app/Shell/AppDelegate.h"
#include "core/Agent/AgentProcessPolicy.h"
#include "core/Brisenta/BrisentaDesignBridge.h"
#include "app/Editor/EditorDocument.h"
#include "app/Editor/EditorRegistry.h"
#include "core/Models/AppPaths.h"
#include "app/Models/AppSettings.h"
#include "app/Widgets/AppWindows.h"
#include "app/Shell/MirovantiMain.h"
#include "app/Shell/TerminationSignals.h"
#include "app/Store/ProjectStore.h"
#include "core/System/ChildProcess.h"
#include "app/Terminal/AppTerminalView.h"
#include "app/Terminal/BrisentaDesignTerminals.h"
#include "app/Terminal/TerminalController.h"
#include "app/Terminal/TerminalRegistry.h"
#include "core/Foundation/ShellQuote.h"
#include "tests/support/DesignResolver.h"
#include "tests/support/SignedInEngines.h"
#include "tests/support/FakeRemoteHost.h"
#include "tests/app/Editor/EditorDocumentWaits.h"
#include "tests/support/HermeticShell.h"
#include "tests/support/TestEnvironment.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class AppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::clearStandardDefaults();
        // Lookups through SHELL get a fake login shell, while terminals use the hermetic one set
        // next; neither depends on the shell of the person running the tests.
        qputenv("SHELL", test::fake("login-shell").toUtf8());
        AppSettings::shared().setShellPath(test::hermeticShell());
        // A new project's terminal is a plain shell unless a test asks for the agent tab.
        AppSettings::shared().setAutoClaudeSession(false);
        // Records each question and answers with the current value of the answer field, so a test
        // can change its mind between two quits.
        delegate.confirmQuit = [this](const AppDelegate::QuitAlert& alert) {
            alerts.push_back(alert);
            return answer;
        };
        delegate.reportSaveFailure = [this](const QString& path, const QString&) { saveFailures << path; };
        // Counts where the real application would exit; tests wait for this to become one.
        delegate.exitApplication = [this] { ++exits; };
    }

    void TearDown() override
    {
        // The registry outlives the fixture, so shells still running would be counted in the next
        // test's quit question.
        TerminalRegistry::shared().terminateEverything();
        // A static flag that one test turns on; left on, it would silence the question in later
        // tests.
        AppDelegate::quittingForUpdate = false;
    }

    // A running shell terminal of a new project.
    TerminalController* runningTerminal(const QString& name)
    {
        // The project's folder is made first, inside the temporary directory, so that the shell
        // has a place to start in.
        QDir(folders.path()).mkpath(name);
        const Project project = store.addProject(folders.filePath(name));
        TerminalController* terminal = TerminalRegistry::shared().controller(project.sessions.front(), project);
        // Only an EXPECT is possible here, since gtest's ASSERT macros cannot be used in a
        // function that returns a value.
        EXPECT_TRUE(test::waitUntil([&] { return terminal->isRunning(); }));
        return terminal;
    }

    QTemporaryDir folders;
    // Declared after the folder it saves into and before the delegate that uses it, so destruction
    // runs delegate, store, folder.
    ProjectStore store { folders.filePath(QStringLiteral("projects.json")) };
    AppDelegate delegate { store };
    std::vector<AppDelegate::QuitAlert> alerts;
    // Cancel is the starting answer, so a test has to choose to quit.
    AppDelegate::QuitAnswer answer = AppDelegate::QuitAnswer::cancel;
    QStringList saveFailures;
    int exits = 0;
};

} // namespace

TEST(AppDelegateQuitAlert, SaysWhatWouldBeLost)
{
    using Alert = AppDelegate::QuitAlert;
    const auto alert = [](int unsaved, int terminals, int workers = 0) {
        return AppDelegate::quitAlert(unsaved, terminals, workers);
    };
    // The sentence about agents appears only when there is no file or terminal to name; three
    // unsaved files further down give just the one sentence.
    EXPECT_EQ(alert(0, 0).informative, QStringLiteral("Any agent still working will stop mid-turn."));
    EXPECT_EQ(alert(0, 0).buttons, (QStringList { "Quit", "Cancel" }));
    EXPECT_EQ(alert(0, 1).informative, QStringLiteral("1 terminal session is still running. Quitting will end it."));
    // One file and two terminals cover both forms at once: "has" for one, "are" and "them" for
    // two. "Save & Quit" is offered because a file is unsaved.
    const Alert both = alert(1, 2);
    EXPECT_EQ(both.message, QStringLiteral("Quit Mirovanti?"));
    EXPECT_EQ(both.informative,
        QStringLiteral("1 file has unsaved changes. 2 terminal sessions are still running. "
                       "Quitting will end them."));
    EXPECT_EQ(both.buttons, (QStringList { "Save & Quit", "Quit", "Cancel" }));
    EXPECT_EQ(alert(3, 0).informative, QStringLiteral("3 files have unsaved changes."));
    // Workers whose changes never went in are named after what would be lost.
    EXPECT_EQ(alert(0, 0, 1).informative,
        QStringLiteral("Any agent still working will stop mid-turn. 1 worker has changes that were never integrated; "
                       "they stay in its worktree."));
    // With an unsaved file the agent sentence gives way, but the one about workers is still added
    // at the end.
    EXPECT_EQ(alert(1, 0, 2).informative,
        QStringLiteral("1 file has unsaved changes. 2 workers have changes that were never integrated; they stay in "
                       "their worktrees."));
    // Unintegrated work stays in the worktrees and cannot be saved from here, so it brings no
    // "Save & Quit".
    EXPECT_EQ(alert(0, 0, 2).buttons, (QStringList { "Quit", "Cancel" }));

    // Made without a parent, so the test has to own the box and delete it.
    std::unique_ptr<QMessageBox> box(AppDelegate::makeQuitAlert(both, nullptr));
    EXPECT_EQ(box->text(), both.message);
    EXPECT_EQ(box->informativeText(), both.informative);
    // What the buttons show: "&&" is a plain "&" on screen.
    const auto shown
        = [](QAbstractButton* button) { return button->text().replace(QStringLiteral("&&"), QStringLiteral("&")); };
    QStringList titles;
    for (QAbstractButton* button : box->buttons())
        titles << shown(button);
    // Sorted so that the check does not depend on the order in which the box returns its buttons.
    titles.sort();
    EXPECT_EQ(titles, (QStringList { "Cancel", "Quit", "Save & Quit" }));
    EXPECT_EQ(shown(box->defaultButton()), QStringLiteral("Save & Quit"));
    EXPECT_EQ(shown(box->escapeButton()), QStringLiteral("Cancel"));
}

namespace {

// Whether a SIGTERM waits in the process's queue (it blocks the signal, so one sent stays there).
bool terminationPending(qint32 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    // Linux lists signals waiting for the whole process under ShdPnd and for the single thread
    // under SigPnd, both as hexadecimal masks after a seven-character label. Signal n is bit n-1,
    // so SIGTERM, 15, is 1 << 14, or 4000 in hexadecimal.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("ShdPnd:") || line.startsWith("SigPnd:"))
            if (line.mid(7).trimmed().toULongLong(nullptr, 16) & (1ULL << (SIGTERM - 1)))
                return true;
    return false;
}

} // namespace

TEST_F(AppDelegateTest, TheQuitInterruptsTheDesignTeamsJobsBeforeTheAgentsAreStopped)
{
    // First of the quits here: the app's one runner refuses new jobs once the app quits.
    ChildProcess::Options options;
    options.executable = QStringLiteral("/usr/bin/python3");
    // A blocked signal is held by the kernel and not acted on, so the test can look up whether one
    // was sent without the process dying of it.
    options.arguments = { QStringLiteral("-c"),
        QStringLiteral("import signal, time\nsignal.pthread_sigmask(signal.SIG_BLOCK, [signal.SIGTERM])\n"
                       "print('blocked', flush=True)\ntime.sleep(60)") };
    options.environment = ChildProcess::currentEnvironment();
    options.stdoutMode = ChildProcess::Stdio::pipe();
    // A group of its own keeps signals meant for the agent's group away from the test process.
    options.newProcessGroup = true;
    std::unique_ptr<ChildProcess> agent = ChildProcess::start(options);
    char ready[8] = {};
    // Blocks until the script has printed, which it does after blocking the signal. Quitting
    // sooner could end the process before anything could be observed.
    ASSERT_GT(::read(agent->takeStdout(), ready, sizeof ready), 0);
    // Registers the process as an agent, which is what makes the quit stop it.
    AgentProcessPolicy::remember(agent->pid());

    // A job process that runs nothing; its only use is to report the moment it is told to stop.
    struct Process : DesignJobProcess {
        std::function<void()> stopped;
        void start() override {}
        void terminate() override { stopped(); }
    };
    // Empty means that the job was never told to stop. The comparison with false below fails both
    // for empty and for true, so it proves that the stop came and that it came before the agent's
    // signal.
    std::optional<bool> agentSignalled;
    DesignTeamRunner& runner = DesignTeamRunner::shared();
    runner.launch = [&](const DesignJob&, const QString&, const ThreadRole&) {
        auto* process = new Process;
        process->stopped = [&] { agentSignalled = terminationPending(agent->pid()); };
        return process;
    };
    runner.codexEnabled = [] { return true; };
    const QString root = folders.filePath(QStringLiteral("design"));
    const DesignJob job = runner.enqueue(root, DesignRole::assets, QStringLiteral("A quiet harbour at dawn, for the page"),
                                         QStringLiteral("hero"), 1, QStringLiteral("square"), QStringLiteral("codex//"));
    // The job has to be running, or the quit would have no process to terminate.
    ASSERT_EQ(job.status, DesignJob::Status::running);

    // The agent does not react to SIGTERM, so the quit takes the full grace before the kill; a
    // short one keeps the test quick.
    delegate.killGrace = std::chrono::milliseconds(400);
    delegate.quitWithoutQuestions();
    EXPECT_EQ(agentSignalled, false);
    // Read after the call has returned: the same signal that was absent when the job was stopped
    // is now waiting.
    EXPECT_TRUE(terminationPending(agent->pid()));
    // The interruption is checked in the runner and in the list read back for the folder, where
    // the reason is kept too.
    EXPECT_EQ(runner.job(job.id, root)->status, DesignJob::Status::interrupted);
    EXPECT_EQ(DesignJobs::list(root).front().error, DesignTeamRunner::closedText);
    ASSERT_TRUE(test::waitUntil([&] { return exits == 1; }));
    // Either the test collects the ended child here or the process is already gone; both count as
    // ended.
    EXPECT_TRUE(test::waitUntil([&] { return agent->waitForFinished(0) || test::processGone(agent->pid()); }));
}

TEST_F(AppDelegateTest, OneUnsavedFileAndTwoTerminalsAreNamedAndCancelStopsNothing)
{
    TerminalController* first = runningTerminal(QStringLiteral("one"));
    TerminalController* second = runningTerminal(QStringLiteral("two"));
    QFile notes(folders.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();
    // The helper hands back the document once it is loaded, so the edit below is not overwritten
    // by the file's contents arriving late.
    EditorDocument& document = test::loaded(EditorRegistry::shared().open(notes.fileName()));
    document.setText(QStringLiteral("unsaved"));

    EXPECT_EQ(delegate.applicationShouldTerminate(AppDelegate::QuitSource::app), AppDelegate::TerminateReply::cancel);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].informative,
        QStringLiteral("1 file has unsaved changes. 2 terminal sessions are still "
                       "running. Quitting will end them."));
    EXPECT_EQ(alerts[0].buttons, (QStringList { "Save & Quit", "Quit", "Cancel" }));
    // A cancelled quit must not have stopped anything before the question was answered.
    EXPECT_TRUE(first->isRunning());
    EXPECT_TRUE(second->isRunning());

    // Save & Quit writes the file, ends the terminals and, with no agent, quits once the write has answered.
    answer = AppDelegate::QuitAnswer::saveAndQuit;
    // Uses the full quit this time, since the writes are answered later and the exit follows them.
    delegate.requestQuit(AppDelegate::QuitSource::app);
    ASSERT_TRUE(test::waitUntil([&] { return exits == 1; }));
    EXPECT_TRUE(EditorRegistry::shared().dirtyFiles().isEmpty());
    EXPECT_EQ(TerminalRegistry::shared().runningCount(), 0);
    // The document belongs to the shared registry and would otherwise stay open for later tests.
    EditorRegistry::shared().close(document.path());
}

// Three outside changes while the file had edits, one Keep Mine: Save & Quit
// writes the buffer over the version on disk and quits.
TEST_F(AppDelegateTest, SaveAndQuitAfterOneKeepMineOfSeveralOutsideChangesQuits)
{
    QFile notes(folders.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();
    EditorDocument& document = test::loaded(EditorRegistry::shared().open(notes.fileName()));
    // Closes the document even when a failed assert leaves the test early.
    const auto closed = qScopeGuard([&] { EditorRegistry::shared().close(document.path()); });
    document.setText(QStringLiteral("mine\n"));
    // Dates ahead of the one the file was read with, each later than the last.
    const QDateTime base = QDateTime::currentDateTimeUtc().addSecs(60);
    for (int change = 1; change <= 3; ++change) {
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("theirs " + QByteArray::number(change) + "\n");
        // The bytes must be on disk before the date is set; a write left for close() would put the
        // current time back.
        notes.flush();
        ASSERT_TRUE(notes.setFileTime(base.addSecs(5 * change), QFileDevice::FileModificationTime));
        notes.close();
        document.checkForExternalChange();
        // Each newer version has to raise the conflict while the buffer holds edits, not only the
        // first one.
        ASSERT_TRUE(document.conflictsWithDisk());
    }
    // A single dismissal has to cover all three changes. If an earlier one still counted, the save
    // below would be refused and the quit would not finish.
    document.dismissConflict();
    EXPECT_FALSE(document.conflictsWithDisk());

    answer = AppDelegate::QuitAnswer::saveAndQuit;
    delegate.requestQuit(AppDelegate::QuitSource::app);
    ASSERT_TRUE(test::waitUntil([&] { return exits == 1; })) << saveFailures.join(' ').toStdString();
    EXPECT_TRUE(saveFailures.isEmpty());
    EXPECT_FALSE(document.conflictsWithDisk());
    // The file last held "theirs 3", so reading "mine" proves that the buffer really was written
    // over it.
    ASSERT_TRUE(notes.open(QIODevice::ReadOnly));
    EXPECT_EQ(notes.readAll(), QByteArray("mine\n"));
}

// A project's automatic "claude" tab whose engine has ended is only its
// shell at the prompt: the quit question does not count it as running.
TEST_F(AppDelegateTest, AnAgentTabWhoseEngineEndedIsNotARunningTerminalToTheQuitQuestion)
{
    // Started before the setting is switched on, so this one is a plain shell and the next is the
    // agent tab.
    TerminalController* shell = runningTerminal(QStringLiteral("one"));
    AppSettings::shared().setAutoClaudeSession(true);
    TerminalController* agent = runningTerminal(QStringLiteral("two"));
    ASSERT_TRUE(std::holds_alternative<SessionSpec::Kind::Claude>(agent->kind().value));
    // No claude is found here, so its engine ends at once and leaves the shell. The tab is alone in
    // its shell for a moment on the way there too, so the wait is for that shell's prompt.
    ASSERT_TRUE(test::waitUntil([&] {
        return agent->termView()->text().contains(QLatin1String(test::shellPrompt)) && agent->isAgentTabAtRest();
    })) << agent->termView()->text().toStdString();
    // The agent tab's process still runs, yet only one of the two terminals counts as busy: the
    // tab is at rest and the plain shell is not.
    EXPECT_TRUE(agent->isRunning());
    EXPECT_FALSE(shell->isAgentTabAtRest());
    EXPECT_EQ(TerminalRegistry::shared().busyCount(), 1);

    EXPECT_EQ(delegate.applicationShouldTerminate(AppDelegate::QuitSource::app), AppDelegate::TerminateReply::cancel);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].informative, QStringLiteral("1 terminal session is still running. Quitting will end it."));

    // A line entered at that shell makes it the person's: counted as a shell of theirs.
    EXPECT_FALSE(agent->isShellNow());
    // An empty line is enough. The busy count goes from one to two and the question changes from
    // "1 terminal session" to "2 terminal sessions", though no new process was started by the
    // test.
    QTest::keyClick(agent->termView(), Qt::Key_Return);
    EXPECT_TRUE(agent->isShellNow());
    EXPECT_FALSE(agent->isAgentTabAtRest());
    EXPECT_EQ(TerminalRegistry::shared().busyCount(), 2);
    EXPECT_EQ(delegate.applicationShouldTerminate(AppDelegate::QuitSource::app), AppDelegate::TerminateReply::cancel);
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[1].informative, QStringLiteral("2 terminal sessions are still running. Quitting will end them."));
}

TEST_F(AppDelegateTest, AFailedSaveCancelsTheQuitAndNamesTheFile)
{
    TerminalController* terminal = runningTerminal(QStringLiteral("one"));
    // The folder "missing" does not exist, so writing the file has to fail.
    const QString unwritable = folders.filePath(QStringLiteral("missing/notes.txt"));
    test::loaded(EditorRegistry::shared().open(unwritable)).setText(QStringLiteral("kept"));
    answer = AppDelegate::QuitAnswer::saveAndQuit;
    // For a local file the failure is known before the reply is given, so the reply itself is
    // cancel and the terminals are left alone.
    EXPECT_EQ(delegate.applicationShouldTerminate(AppDelegate::QuitSource::app), AppDelegate::TerminateReply::cancel);
    EXPECT_EQ(saveFailures, QStringList { unwritable });
    EXPECT_TRUE(terminal->isRunning());
    // The edit is still in the buffer after the failed save. Paths are grouped by host, and files
    // on this machine are under "local".
    EXPECT_TRUE(EditorRegistry::shared().dirtyPaths(QStringLiteral("local")).contains(unwritable));
    EditorRegistry::shared().close(unwritable);
}

TEST_F(AppDelegateTest, TheQuitWaitsForAServersWritesAndStaysOpenWhenOneFails)
{
    QTemporaryDir server;
    auto remote = std::make_shared<test::FakeRemoteHost>(QStringLiteral("quit-h"), server.path());
    const QString good = QStringLiteral("/srv/good.txt"), bad = QStringLiteral("/srv/bad.txt");
    // The fake host maps its paths into the temporary folder; local() gives the real place of a
    // remote path.
    QDir().mkpath(remote->local(QStringLiteral("/srv")));
    for (const QString& path : {good, bad}) {
        QFile file(remote->local(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old\n");
    }
    EditorDocument& goodDocument = EditorRegistry::shared().document(good, remote);
    EditorDocument& badDocument = EditorRegistry::shared().document(bad, remote);
    // Remote files load later. Editing before the old text has arrived could see the edit replaced
    // by it.
    ASSERT_TRUE(test::waitUntil([&] { return goodDocument.text() == "old\n" && badDocument.text() == "old\n"; }));
    // Lets one write through and refuses the other, so a single quit sees both results.
    remote->beforeWrite = [bad](const QString& path) {
        if (path == bad)
            throw HostError::permissionDenied(path);
    };
    goodDocument.setText(QStringLiteral("new\n"));
    badDocument.setText(QStringLiteral("new\n"));

    answer = AppDelegate::QuitAnswer::saveAndQuit;
    delegate.requestQuit(AppDelegate::QuitSource::app);
    // Remote writes are answered later, so the quit is under way but undecided when the call
    // returns.
    EXPECT_TRUE(delegate.isTerminating()) << "waiting for the writes";
    ASSERT_TRUE(test::waitUntil([&] { return !saveFailures.isEmpty(); }));
    EXPECT_EQ(saveFailures, QStringList {bad});
    // One failed write calls off the whole quit: the state goes back and the exit is not called.
    EXPECT_FALSE(delegate.isTerminating());
    EXPECT_EQ(exits, 0);
    EXPECT_TRUE(badDocument.isDirty());
    // The file that could be written stays written; calling off the quit does not undo it.
    EXPECT_FALSE(goodDocument.isDirty());
    // Remote documents are closed by host and path, since the same path may be open from another
    // host.
    EditorRegistry::shared().close(QStringLiteral("quit-h"), good);
    EditorRegistry::shared().close(QStringLiteral("quit-h"), bad);
}

TEST_F(AppDelegateTest, TheDesktopQuitsWithoutAQuestionWhenNothingRuns)
{
    // The two sources differ when nothing runs: a quit from the desktop goes straight through,
    // while one from the app still asks.
    EXPECT_EQ(delegate.applicationShouldTerminate(AppDelegate::QuitSource::desktop), AppDelegate::TerminateReply::now);
    EXPECT_TRUE(alerts.empty());
    answer = AppDelegate::QuitAnswer::quit;
    EXPECT_EQ(delegate.applicationShouldTerminate(AppDelegate::QuitSource::app), AppDelegate::TerminateReply::now);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].buttons, (QStringList { "Quit", "Cancel" }));
    // A quit for an update asks only when something runs.
    AppDelegate::quittingForUpdate = true;
    // The answer is set to quit, so the reply would be the same with or without a question. The
    // unchanged number of alerts is what proves that none was asked.
    EXPECT_EQ(delegate.applicationShouldTerminate(AppDelegate::QuitSource::app), AppDelegate::TerminateReply::now);
    EXPECT_EQ(alerts.size(), 1u);
    runningTerminal(QStringLiteral("one"));
    // The reply does not matter here, only that a running terminal brings the question back for an
    // update too.
    delegate.applicationShouldTerminate(AppDelegate::QuitSource::app);
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[1].informative, QStringLiteral("1 terminal session is still running. Quitting will end it."));
}

TEST_F(AppDelegateTest, AnAgentThatIgnoresTheStopIsKilledAfterTheGrace)
{
    ChildProcess::Options options;
    options.executable = QStringLiteral("/bin/sh");
    // An ignored signal stays ignored in child processes, so both the shell and its sleep outlast
    // the stop request and only a kill ends them.
    options.arguments = { QStringLiteral("-c"), QStringLiteral("trap '' TERM; sleep 30") };
    options.environment = ChildProcess::currentEnvironment();
    options.newProcessGroup = true;
    std::unique_ptr<ChildProcess> agent = ChildProcess::start(options);
    const qint32 pid = agent->pid();
    // Waits until the process can be identified, since it is registered by its pid on the next
    // line.
    ASSERT_TRUE(test::waitUntil([&] { return AgentProcessPolicy::Identity::of(pid).has_value(); }));
    AgentProcessPolicy::remember(pid);
    delegate.killGrace = std::chrono::milliseconds(400);
    delegate.quitWithoutQuestions();
    EXPECT_TRUE(alerts.empty());
    // The call returns while the grace is still running, so the application has not exited yet;
    // the exit comes from the event loop.
    EXPECT_EQ(exits, 0);
    EXPECT_TRUE(delegate.isTerminating());
    ASSERT_TRUE(test::waitUntil([&] { return exits == 1; }));
    EXPECT_TRUE(test::waitUntil([&] { return agent->waitForFinished(0) || test::processGone(pid); }));
}

TEST_F(AppDelegateTest, EveryDesignAgentEndsWithTheQuitEvenOneThatIgnoresTheStop)
{
    // Replaces the engine lookup for the whole process; the last line of the test installs the
    // usual engines again.
    EngineAvailability::install(std::make_unique<test::DesignResolver>());
    const QString agent = folders.filePath(QStringLiteral("stubborn.sh"));
    QFile script(agent);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script ignores both the stop and the hang-up, and its background sleep inherits that. It
    // prints only after the trap is set, so its text on screen means that it is ready.
    script.write("#!/bin/sh\ntrap '' TERM HUP\nsleep 600 &\necho \"stubborn up\"\nwait\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The setting is a shell command and not a path, so the path is quoted in case it holds
    // special characters.
    AppSettings::shared().setClaudeCommand(shellQuoted(agent));
    QDir(folders.path()).mkpath(QStringLiteral("canvas"));
    const QString canvas = folders.filePath(QStringLiteral("canvas"));
    TerminalController* design
        = BrisentaDesignTerminals::shared().controller({BrisentaProjects::id(canvas), QStringLiteral("canvas"), canvas});
    ASSERT_TRUE(test::waitUntil([&] { return design->termView()->text().contains(QStringLiteral("stubborn up")); }));
    // Taken before the quit, while the shell still links to its children; afterwards there would
    // be no parent left to find them from.
    const std::vector<AgentProcessPolicy::Identity> group = AgentProcessPolicy::tree(design->termView()->processID(), true);
    ASSERT_GE(group.size(), 3u) << "the shell, the agent and its sleep";
    // Not a workspace terminal: the quit asks nothing for it.
    EXPECT_EQ(TerminalRegistry::shared().runningCount(), 0);
    delegate.killGrace = std::chrono::milliseconds(400);
    delegate.quitWithoutQuestions();
    EXPECT_TRUE(alerts.empty());
    ASSERT_TRUE(test::waitUntil([&] { return exits == 1; }));
    // Every member is checked on its own: ending the shell alone would leave the agent or its
    // sleep running.
    for (const AgentProcessPolicy::Identity& identity : group)
        EXPECT_TRUE(test::waitUntil([&] { return !identity.alive(); })) << identity.pid << " outlived the quit";
    test::installSignedInEngines();
}

TEST_F(AppDelegateTest, TheQuitEndsAsSoonAsEveryAgentHasStopped)
{
    ChildProcess::Options options;
    options.executable = QStringLiteral("/bin/sleep");
    options.arguments = { QStringLiteral("30") };
    options.environment = ChildProcess::currentEnvironment();
    options.newProcessGroup = true;
    std::unique_ptr<ChildProcess> agent = ChildProcess::start(options);
    ASSERT_TRUE(test::waitUntil([&] { return AgentProcessPolicy::Identity::of(agent->pid()).has_value(); }));
    AgentProcessPolicy::remember(agent->pid());
    // A grace no test waits out: the stop request alone ends the agent.
    delegate.killGrace = std::chrono::minutes(10);
    delegate.quitWithoutQuestions();
    // Nothing has exited when the call returns, even though this agent obeys; the quit still has
    // to see that it has ended.
    EXPECT_EQ(exits, 0);
    EXPECT_TRUE(test::waitUntil([&] { return exits == 1; }));
}

TEST_F(AppDelegateTest, TheQuitEndsEveryHostsMasterBeforeTheAppGoes)
{
    QTemporaryDir runtime;
    // The connection keeps to a runtime folder of its own here. Both variables are set before it
    // is created and removed again however the test ends.
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    qputenv("FAKE_SSH_MASTER", "mortal");
    const auto restore = qScopeGuard([] {
        qunsetenv("XDG_RUNTIME_DIR");
        qunsetenv("FAKE_SSH_MASTER");
    });
    HostRecord host { QStringLiteral("quit-box"), QStringLiteral("Quit box"), QStringLiteral("h"), QStringLiteral("u") };
    SSHConnection::Options options;
    options.sshPath = test::fake(QStringLiteral("ssh"));
    const auto ssh = std::make_shared<SSHConnection>(host, LocalHost::shared(), options);
    QFuture<int> connected = ssh->connect();
    ASSERT_TRUE(test::waitUntil([&] { return connected.isFinished(); }, 30000));
    // Read while connected, because the quit removes the connection that knows it.
    const qint32 master = *ssh->masterPid();
    // Put into the registry by hand, which is how the quit comes to know about this connection.
    HostRegistry::shared().connections.insert(host.id, ssh);

    delegate.quitWithoutQuestions();
    ASSERT_TRUE(test::waitUntil([&] { return exits == 1; }, 30000));
    // Checked without waiting, unlike the agents in the other tests: the master must already be
    // gone when the exit is called.
    EXPECT_TRUE(test::processGone(master)) << "the master outlived the app";
    EXPECT_FALSE(HostRegistry::shared().connections.contains(host.id));
    // The shared registry also keeps a state for each host, which the quit does not have to
    // remove.
    HostRegistry::shared().states.remove(host.id);
}

TEST_F(AppDelegateTest, SigtermRightAfterAddingAProjectKeepsIt)
{
    // Installs the quit as the handler, so that the real signal raised below runs it and does not
    // end the test process.
    TerminationSignals::install([this](int) { delegate.quitWithoutQuestions(); });
    QDir(folders.path()).mkpath(QStringLiteral("fresh"));
    store.addProject(folders.filePath(QStringLiteral("fresh")));
    // Confirms that the project is not on disk yet; otherwise the test would pass without the quit
    // saving anything.
    ASSERT_TRUE(store.hasPendingSave());
    std::raise(SIGTERM);
    ASSERT_TRUE(test::waitUntil([&] { return exits == 1; }));
    QFile saved(store.filePath());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().contains("\"fresh\""));
}

TEST_F(AppDelegateTest, AutomaticUpdateChecksDecideAtLaunchWhetherATimerRuns)
{
    AppSettings::shared().setAutomaticUpdateChecks(false);
    MirovantiMain application;
    application.delegate().exitApplication = [] {};
    application.launch();
    EXPECT_EQ(application.delegate().updateTimer(), nullptr);
    // The setting is read at launch only, so turning it on afterwards starts no timer in this run.
    AppSettings::shared().setAutomaticUpdateChecks(true);
    EXPECT_EQ(application.delegate().updateTimer(), nullptr);
}

TEST_F(AppDelegateTest, TheLaunchRunsItsStepsInOrder)
{
    AppSettings::shared().setAutomaticUpdateChecks(true);
    // A live status file an earlier run left behind.
    const QString stale = HarnessSession::liveFileURL(QUuid::createUuid());
    QFile earlier(stale);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write(R"({"conversations":[{"id":"X","name":"gone"}]})");
    earlier.close();
    MirovantiMain application;
    application.launch();
    EXPECT_FALSE(QFile::exists(stale)) << "no agent of an earlier run works now";
    // The whole list is compared in order, so adding, removing or moving a launch step means
    // changing it here as well.
    EXPECT_EQ(application.delegate().launched(),
        (QStringList {
            "AgentResourceMonitor.start",
            "HarnessSession.sweepEngineWorkspaces",
            "activationPolicy.regular",
            "AppSettings.applyAppAppearance",
            "DropInbox.prune",
            "PinnedSections.controllers",
            "PinnedSections.requestNotificationPermission",
            "PinnedSections.watchMemoryPressure",
            "WebRegistry.startReaping",
            "EditorRegistry.startWatching",
            "BrowserControlServer.start",
            "BrisentaDesignBridge.start",
            "DesignWorkspaceServiceFactory.remoteFactory",
            "DesignStudioBridge.install",
            "PhoneServer.start",
            "PhoneFeeds.start",
            "ShellEnvironment.path",
            "AgentPanelController",
            "SectionWheelController",
            "activate",
            "Defaults.unreadableNotice",
            "KeychainReach.check",
            "startUpdateChecks",
            "HangWatchdog.start",
        }));
    // The control server published where it listens; the checks repeat every six hours.
    EXPECT_TRUE(QFile::exists(AppPaths::support(QStringLiteral("mcp/endpoint.json"))));
    // So did the design studio's bridge.
    EXPECT_TRUE(QFile::exists(AppPaths::support(QStringLiteral("design/bridge.json"))));
    // The pick bridge listens with its handler in place, once.
    EXPECT_TRUE(BrisentaDesignBridge::shared().handler);
    // The port is kept to show that a second start leaves the bridge where it is; its address has
    // already been published in a file.
    const quint16 bridgePort = BrisentaDesignBridge::shared().port();
    EXPECT_NE(bridgePort, 0);
    EXPECT_TRUE(QFile::exists(AppPaths::support(QStringLiteral("mcp/design-endpoint.json"))));
    BrisentaDesignBridge::shared().start();
    EXPECT_EQ(BrisentaDesignBridge::shared().port(), bridgePort);
    ASSERT_NE(application.delegate().updateTimer(), nullptr);
    // The timer counts in milliseconds: 21600 seconds times 1000.
    EXPECT_EQ(application.delegate().updateTimer()->interval(), 21600 * 1000);
    EXPECT_TRUE(application.mainWindow().isVisible());
}

TEST_F(AppDelegateTest, ClosingTheLastWindowAsksToQuitUnlessTheAgentPanelKeepsTheAppAlive)
{
    MirovantiMain application;
    AppDelegate& owner = application.delegate();
    std::vector<AppDelegate::QuitAlert> asked;
    // Always declines, so the window's close has to be refused when the question is asked.
    owner.confirmQuit = [&](const AppDelegate::QuitAlert& alert) {
        asked.push_back(alert);
        return AppDelegate::QuitAnswer::cancel;
    };
    int ended = 0;
    owner.exitApplication = [&] { ++ended; };
    application.mainWindow().show();
    application.mainWindow().close();
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_TRUE(application.mainWindow().isVisible());
    // With the agent panel enabled, the same close hides the window, asks nothing and does not
    // exit, which is why the count stays at one.
    AppSettings::shared().setMacAgentEnabled(true);
    EXPECT_FALSE(owner.applicationShouldTerminateAfterLastWindowClosed());
    application.mainWindow().close();
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_FALSE(application.mainWindow().isVisible());
    EXPECT_EQ(ended, 0);
}

TEST(AppWindowsDeclared, AccountsAndManagerWindowsHaveTheirIdentifiersTitlesAndSizes)
{
    // Building the application is what declares the windows, so it comes before the registry is
    // read, although its own variable is used only at the end.
    MirovantiMain application;
    const std::tuple<const char*, const char*, QSize> expected[] = {
        { "claude-accounts", "Claude Accounts", { 620, 520 } },
        { "codex-accounts", "Codex Accounts", { 620, 480 } },
        { "gemini-accounts", "Gemini Accounts", { 620, 480 } },
        { "mirovanti-manager", "Mirovanti Manager", { 460, 620 } },
    };
    ASSERT_EQ(AppWindows::shared().scenes().size(), 4u);
    for (const auto& [identifier, title, size] : expected) {
        QWidget* window = AppWindows::shared().open(QLatin1String(identifier));
        ASSERT_NE(window, nullptr) << identifier;
        EXPECT_EQ(window->windowTitle(), QLatin1String(title));
        EXPECT_EQ(window->size(), size);
        // Opening again brings the same window forward.
        EXPECT_EQ(AppWindows::shared().open(QLatin1String(identifier)), window);
    }
    EXPECT_EQ(AppWindows::shared().open(QStringLiteral("unknown")), nullptr);
    EXPECT_EQ(application.mainWindow().centralWidget()->minimumSize(), QSize(860, 520));
}

// Each single window closes from the keyboard, whatever has the focus in it: Ctrl+W, and Escape.
TEST(AppWindowsDeclared, EachWindowClosesWithCtrlWAndWithEscape)
{
    MirovantiMain application;
    for (const char* identifier : { "claude-accounts", "codex-accounts", "gemini-accounts", "mirovanti-manager" })
        for (const QKeyCombination keys : { QKeyCombination(Qt::ControlModifier, Qt::Key_W), QKeyCombination(Qt::Key_Escape) }) {
            // Opened anew for each key, since the previous one closed it.
            QWidget* window = AppWindows::shared().open(QLatin1String(identifier));
            ASSERT_NE(window, nullptr) << identifier;
            ASSERT_TRUE(QTest::qWaitForWindowActive(window)) << identifier;
            // A real key press goes to the widget with the focus, which might swallow it. The
            // window itself gets the key only when the focus is nowhere inside it.
            QWidget* focus = QApplication::focusWidget();
            QTest::keyClick(focus && focus->window() == window ? focus : window, keys.key(), keys.keyboardModifiers());
            EXPECT_TRUE(test::waitUntil([&] { return !window->isVisible(); }))
                << identifier << " " << QKeySequence(keys).toString().toStdString();
        }
}

// Tests run several applications in one process, one after another: each
// declares the windows over its own store, and a window the one before
// opened goes with it rather than showing a store that is gone.
TEST(AppWindowsDeclared, ALaterApplicationDeclaresThemAnewOverItsOwnStore)
{
    // A guarded pointer, which turns null when the window is deleted and so can be checked after
    // the first application is gone.
    QPointer<QWidget> earlier;
    {
        MirovantiMain application;
        earlier = AppWindows::shared().open(QStringLiteral("codex-accounts"));
        ASSERT_NE(earlier, nullptr);
    }
    MirovantiMain application;
    EXPECT_TRUE(earlier.isNull());
    // Still four and not eight: the second application's declarations replace the first one's.
    EXPECT_EQ(AppWindows::shared().scenes().size(), 4u);
    QWidget* window = AppWindows::shared().open(QStringLiteral("codex-accounts"));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Codex Accounts"));
}

TEST_F(AppDelegateTest, QuittingSavesARunningMeetingFirst)
{
    // Filled in by hand and not added to the store, so no terminal belongs to it and the desktop
    // quit has nothing to ask about.
    Project project;
    project.name = QStringLiteral("Atlas");
    project.path = folders.filePath(QStringLiteral("atlas"));
    QDir().mkpath(project.path);
    MeetStore store { folders.filePath(QStringLiteral("meetings")) };
    auto session = std::make_shared<MeetSession>(project,
        LocalHost::sharedHost(), true, std::nullopt, store);
    MeetRooms::shared().setSession(project.id, session);
    session->start();
    // The text that must reach the disk; nothing else in the test asks for it to be saved.
    session->setNotes(QStringLiteral("Ship Friday"));

    // The meeting is already ended when the reply comes back, so saving it is part of deciding to
    // quit and not something left for later.
    EXPECT_EQ(delegate.applicationShouldTerminate(AppDelegate::QuitSource::desktop), AppDelegate::TerminateReply::now);
    EXPECT_EQ(session->phase().kind, MeetSession::Phase::Kind::ended);
    EXPECT_TRUE(MeetRooms::shared().sessions().isEmpty());
    QDir folder(store.folder(project.id));
    const QStringList notes = folder.entryList({ QStringLiteral("*.md") }, QDir::Files);
    ASSERT_FALSE(notes.isEmpty());
    QString written;
    // All the Markdown files are read together, since it does not matter here which of them holds
    // the notes.
    for (const QString& name : notes) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        written += QString::fromUtf8(file.readAll());
    }
    EXPECT_TRUE(written.contains(QStringLiteral("Ship Friday")));
    // Drops what the shared task store may keep for this project.
    TaskStore::forget(project.id);
}
