// The canvas projects' design agents: their identity, the engine and account
// each runs on, the session made once per project, restart and quit.
#include "app/Terminal/BrisentaDesignTerminals.h"

#include "app/Brisenta/BrisentaBrief.h"
#include "app/Brisenta/BrisentaDesignMCPConfig.h"
#include "app/Models/AppSettings.h"
#include "app/Store/ProjectStore.h"
#include "app/Terminal/AppTerminalView.h"
#include "app/Terminal/TerminalController.h"
#include "app/Views/Canvas/BrisentaDesignTerminalView.h"
#include "app/Views/TerminalCard/TerminalHostView.h"
#include "core/Brisenta/BrisentaFiles.h"
#include "core/Foundation/ShellQuote.h"
#include "core/Host/HostFileTurns.h"
#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"
#include "core/System/ProcessTable.h"
#include "tests/support/DesignResolver.h"
#include "tests/support/SignedInEngines.h"
#include "tests/support/QueuedWork.h"
#include "tests/support/HermeticShell.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;
using test::DesignResolver;
using test::waitUntil;
using Kind = SessionSpec::Kind;

// The expected values are written out, so a change in how the UUID is derived fails here. It has
// to stay the same between runs, because the names of the agent's configuration file and tool
// folder are built from it.
TEST(DesignAgentIdentity, APathAlwaysGivesTheSameUuidAndAnotherPathAnUnrelatedOne)
{
    EXPECT_EQ(BrisentaDesignTerminals::projectUUID(QStringLiteral("/p")),
              QUuid::fromString(u"00D74BAF-14EA-415C-6164-614838C91F83"));
    EXPECT_EQ(BrisentaDesignTerminals::projectUUID(QStringLiteral("/p2")),
              QUuid::fromString(u"58FD4807-F0C7-308D-515F-7E9CCEA11C85"));
    // It names the agent's server configuration and its tool folder.
    const QUuid id = BrisentaDesignTerminals::projectUUID(QStringLiteral("/p"));
    const std::optional<QString> config = BrisentaDesignMCPConfig::agentConfigURL(id, QStringLiteral("/p"));
    ASSERT_TRUE(config);
    EXPECT_TRUE(config->endsWith(QStringLiteral("/mcp/design-00D74BAF-14EA-415C-6164-614838C91F83.json"))) << config->toStdString();
    // The colon ends the folder's entry, so the prefix can be put straight in front of an existing
    // search path.
    EXPECT_TRUE(TerminalController::toolPathPrefix(SessionRole::design, id)
                    .contains(QStringLiteral("/agent/design/00D74BAF-14EA-415C-6164-614838C91F83:")));
}

namespace {

// The fixture gives the design agents a code project store and a shell fit for tests, both based
// on temporary state. Launching takes no store as an argument: having one constructed is enough
// for it to be found. Tests install a stub resolver to settle which engine is available, and run a
// small script in the place of the real agent.
class DesignTerminalsTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    // A pointer, so that a test can drop the store midway and see what a launch does without one.
    std::unique_ptr<ProjectStore> store;

    void SetUp() override
    {
        // Sessions run a real shell, so the one used must not depend on the setup of the person
        // running the tests.
        AppSettings::shared().setShellPath(test::hermeticShell());
        store = std::make_unique<ProjectStore>(folder.filePath(QStringLiteral("projects.json")));
    }
    void TearDown() override
    {
        store.reset();
        test::clearStandardDefaults();
    }

    // A code project with the given accounts; an engine left out has none. The name is the last
    // part of the path, which need not exist on disk.
    static Project code(const QString& path, std::optional<QUuid> claude = {}, std::optional<QUuid> codex = {},
                        std::optional<QUuid> gemini = {})
    {
        Project project;
        project.name = QFileInfo(path).fileName();
        project.path = path;
        project.claudeProfileID = claude;
        project.codexProfileID = codex;
        project.geminiProfileID = gemini;
        return project;
    }

    // Makes the project's folder but not the design folder inside it, whose preparation is part of
    // what the tests observe.
    BrisentaProject canvas(const QString& name)
    {
        const QString path = folder.filePath(name);
        QDir().mkpath(path);
        return {BrisentaProjects::id(path), name, path};
    }

    // The project's session once its design folder is prepared and it has started there.
    static TerminalController* started(BrisentaDesignTerminals& terminals, const BrisentaProject& project)
    {
        // The controller is returned before its folder is prepared, so a test that needs the
        // running session has to wait for it here.
        TerminalController* controller = terminals.controller(project);
        EXPECT_TRUE(waitUntil([&] { return controller->isRunning(); })) << "never started";
        return controller;
    }

    // A stand-in Claude that prints what it is told (its arguments: "$*") and waits.
    void standInAgent(const QByteArray& says = "agent $* up")
    {
        const QString agent = folder.filePath(QStringLiteral("agent.sh"));
        QFile script(agent);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The text stands in double quotes, so the script's own shell expands "$*" to the
        // arguments and "$$" to its process number. With exec the sleep takes over the script's
        // process instead of becoming a child of it.
        script.write("#!/bin/sh\necho \"" + says + "\"\nexec sleep 600\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The setting is a shell command and not a bare path, so the path is quoted in case it
        // holds characters special to a shell.
        AppSettings::shared().setClaudeCommand(shellQuoted(agent));
    }

    // Gives an assertion result in place of a bool, so that a failure prints what the terminal did
    // show.
    static ::testing::AssertionResult shows(const TerminalController& controller, const QString& text)
    {
        if (waitUntil([&] { return controller.termView()->text().contains(text); }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "never showed \"" << text.toStdString() << "\":\n"
                                             << controller.termView()->text().toStdString();
    }
};

const QUuid claudeWork = QUuid::fromString(u"C1ADE000-0000-4000-A000-0000000000AA");
const QUuid codexWork = QUuid::fromString(u"C0DE0000-0000-4000-A000-0000000000AA");
const QUuid geminiWork = QUuid::fromString(u"6E310000-0000-4000-A000-0000000000AA");

} // namespace

TEST_F(DesignTerminalsTest, TheEngineComesFromTheCodeProjectHoldingTheCanvas)
{
    // The projects are chosen to overlap: outer holds app, and appTwo shares its leading letters
    // without holding it. Outer has an account for codex alone, which shows that accounts come
    // from the one project picked and are not filled in from the inner one.
    const Project app = code(QStringLiteral("/w/app"), claudeWork, codexWork, geminiWork);
    const Project outer = code(QStringLiteral("/w"), std::nullopt, codexWork);
    const Project appTwo = code(QStringLiteral("/w/app2"));
    // Each case gives the store's projects in order, the canvas path, and the project and accounts
    // the resolver should be asked about. A canvas in the code project's own folder counts as held
    // by it. For "/w/app/canvas" with outer before app, outer wins although app is the closer
    // match.
    const struct {
        std::vector<Project> projects;
        const char* canvas;
        std::optional<QUuid> project;
        QMap<HarnessProvider, QUuid> profiles;
    } cases[] = {
        {{app}, "/w/app/canvas", app.id,
         {{HarnessProvider::claude, claudeWork}, {HarnessProvider::codex, codexWork},
          {HarnessProvider::gemini, geminiWork}}},
        {{app}, "/w/app", app.id,
         {{HarnessProvider::claude, claudeWork}, {HarnessProvider::codex, codexWork},
          {HarnessProvider::gemini, geminiWork}}},
        // A sibling that merely begins with the same letters.
        {{app}, "/w/app2", std::nullopt, {}},
        // Two containing projects: the first in the store's order.
        {{outer, app}, "/w/app/canvas", outer.id, {{HarnessProvider::codex, codexWork}}},
        {{appTwo, app}, "/w/app/canvas", app.id,
         {{HarnessProvider::claude, claudeWork}, {HarnessProvider::codex, codexWork},
          {HarnessProvider::gemini, geminiWork}}},
        {{}, "/w/app/canvas", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        store->setProjects(c.projects);
        DesignResolver resolver;
        // The choice returned is ignored: what matters here is the question that the stub resolver
        // recorded.
        BrisentaDesignTerminals::launch(QString::fromUtf8(c.canvas), &resolver);
        ASSERT_EQ(resolver.asked.size(), 1u) << c.canvas;
        const DesignResolver::Asked& asked = resolver.asked.front();
        EXPECT_EQ(asked.projectID, c.project) << c.canvas;
        EXPECT_EQ(asked.profiles, c.profiles) << c.canvas;
        // These hold for each case, with or without a code project: falling back to another engine
        // is allowed, the roster is respected, installation is not taken for granted, and no
        // preference is passed.
        EXPECT_TRUE(asked.allowFallback);
        EXPECT_TRUE(asked.respectRoster);
        EXPECT_FALSE(asked.assumeInstalled);
        EXPECT_FALSE(asked.preferredOrKind);
    }
    // Without a store there is no code project.
    store.reset();
    DesignResolver resolver;
    BrisentaDesignTerminals::launch(QStringLiteral("/w/app/canvas"), &resolver);
    EXPECT_EQ(resolver.asked.front().projectID, std::nullopt);
}

TEST_F(DesignTerminalsTest, TheChoiceNamesTheEngineItsAccountOrWhyNoneCanRun)
{
    const QUuid chosen = QUuid::fromString(u"AB000000-0000-4000-A000-0000000000AA");
    // The kind stays the same for all three engines, and the provider tells them apart. The
    // account is passed on for codex and gemini but dropped for claude, even when the resolver
    // names one. Without an engine the session becomes a command that prints the reason. The
    // message is single-quoted for the shell, so each apostrophe turns into '\'' and "isn't"
    // becomes isn'\''t.
    const struct {
        EngineAvailability::Resolution resolution;
        BrisentaDesignTerminals::LaunchChoice choice;
    } cases[] = {
        {DesignResolver::engine(HarnessProvider::claude, chosen), {Kind::claude(), HarnessProvider::claude, std::nullopt}},
        {DesignResolver::engine(HarnessProvider::codex, chosen), {Kind::claude(), HarnessProvider::codex, chosen}},
        {DesignResolver::engine(HarnessProvider::gemini, chosen), {Kind::claude(), HarnessProvider::gemini, chosen}},
        {DesignResolver::none(std::nullopt),
         {Kind::command(QStringLiteral("printf '%s\\n' 'No engine is available for the design agent.'")),
          HarnessProvider::claude, std::nullopt}},
        {DesignResolver::none(QStringLiteral("Claude isn't signed in — run 'claude login'.")),
         {Kind::command(QStringLiteral("printf '%s\\n' 'Claude isn'\\''t signed in — run '\\''claude login'\\''.'")),
          HarnessProvider::claude, std::nullopt}},
    };
    for (const auto& c : cases) {
        DesignResolver resolver(c.resolution);
        EXPECT_EQ(BrisentaDesignTerminals::launch(QStringLiteral("/w/canvas"), &resolver), c.choice);
    }
}

TEST_F(DesignTerminalsTest, AResolverMessageWithQuotesIsPrintedIntactAndAShellFollows)
{
    // Single quotes, double quotes and $HOME together show that the shell neither ends the string
    // early nor expands anything in it.
    EngineAvailability::install(std::make_unique<DesignResolver>(
        DesignResolver::none(QStringLiteral("Claude isn't signed in — run 'claude login' \"now\" $HOME."))));
    BrisentaDesignTerminals terminals;
    const BrisentaProject project = canvas(QStringLiteral("quotes"));
    TerminalController* controller = terminals.controller(project);
    EXPECT_TRUE(shows(*controller, QStringLiteral("Claude isn't signed in — run 'claude login' \"now\" $HOME.")));
    // The carriage return acts as the Enter key. The typed line reads "at=$(pwd)", so the path
    // expected next can come only from the command's output, not from the echo of the typing.
    controller->termView()->send(QStringLiteral("echo \"at=$(pwd)\"\r"));
    EXPECT_TRUE(shows(*controller, QStringLiteral("at=") + project.path + QStringLiteral("/.mirovanti/design")));
    // The resolver is shared by the whole process, so the stub has to be replaced before other
    // tests run.
    test::installSignedInEngines();
}

TEST_F(DesignTerminalsTest, OneSessionPerProjectMadeInItsPreparedDesignFolder)
{
    // With no engine the session just prints a line and goes on to a shell, so this test needs no
    // agent script.
    EngineAvailability::install(std::make_unique<DesignResolver>(DesignResolver::none(QStringLiteral("no engine here"))));
    BrisentaDesignTerminals terminals;
    const BrisentaProject shop = canvas(QStringLiteral("shop"));
    const QString design = shop.path + QStringLiteral("/.mirovanti/design");
    ASSERT_FALSE(QFile::exists(design));
    // Looking up a session does not make one.
    EXPECT_EQ(terminals.existingController(shop.id), nullptr);

    TerminalController* controller = started(terminals, shop);
    EXPECT_TRUE(QFile::exists(design + QStringLiteral("/CLAUDE.md")));
    EXPECT_TRUE(controller->isRunning());
    EXPECT_EQ(controller->role(), SessionRole::design);
    // The session starts in the design folder inside the project, not in the project's own folder.
    EXPECT_EQ(controller->workingDirectory(), design);
    EXPECT_EQ(controller->projectID(), BrisentaDesignTerminals::projectUUID(shop.path));
    EXPECT_EQ(controller->claudeProfileID(), std::nullopt);
    EXPECT_EQ(controller->hostID(), std::nullopt);
    EXPECT_EQ(controller->kind(), Kind::command(QStringLiteral("printf '%s\\n' 'no engine here'")));
    EXPECT_TRUE(shows(*controller, QStringLiteral("no engine here")));

    // Another project has its own; coming back finds the same session, scrollback and all.
    const BrisentaProject other = canvas(QStringLiteral("other"));
    TerminalController* second = started(terminals, other);
    EXPECT_NE(second, controller);
    EXPECT_NE(second->sessionID(), controller->sessionID());
    // Asking again gives the same object and not a second session for the same folder.
    EXPECT_EQ(terminals.controller(shop), controller);
    EXPECT_EQ(terminals.existingController(shop.id), controller);
    EXPECT_TRUE(controller->termView()->text().contains(QStringLiteral("no engine here")));
    test::installSignedInEngines();
}

// The design folder is a project's folder: it is prepared on the host layer's pool, and the session
// starts in the folder that preparation found, a legacy folder moved to its current name.
TEST_F(DesignTerminalsTest, TheDesignFolderIsPreparedOffTheWindowsThreadAndTheSessionStartsInIt)
{
    EngineAvailability::install(std::make_unique<DesignResolver>(DesignResolver::none(QStringLiteral("no engine here"))));
    BrisentaDesignTerminals terminals;
    const BrisentaProject shop = canvas(QStringLiteral("legacy"));
    // A design folder under the legacy name, which the preparation has to move and not leave
    // beside a new one.
    ASSERT_TRUE(QDir().mkpath(shop.path + QStringLiteral("/.qelmar/design")));
    const QString design = shop.path + QStringLiteral("/.mirovanti/design");
    TerminalController* controller = nullptr;
    {
        // While this holds the pool, the preparation can be asked for but cannot run. The end of
        // the block releases it.
        test::ThreadPoolHold held(HostFiles::waitingPool());
        controller = terminals.controller(shop);
        // Gives the window's thread a chance to run whatever is queued on it, so that the checks
        // below would catch a session started too early.
        ASSERT_TRUE(test::waitForQueuedCalls());
        EXPECT_FALSE(QFile::exists(design)) << "the folder was prepared on the window's thread";
        EXPECT_FALSE(controller->isRunning()) << "started before its folder was prepared";
        // The second request comes while the first is still being prepared, the moment at which a
        // duplicate session could arise.
        EXPECT_EQ(terminals.controller(shop), controller) << "one session while it is prepared";
    }
    ASSERT_TRUE(waitUntil([&] { return controller->isRunning(); }));
    EXPECT_TRUE(QFile::exists(design + QStringLiteral("/CLAUDE.md")));
    EXPECT_FALSE(QFile::exists(shop.path + QStringLiteral("/.qelmar")));
    EXPECT_EQ(controller->workingDirectory(), design);
    EXPECT_TRUE(shows(*controller, QStringLiteral("no engine here")));
    controller->termView()->send(QStringLiteral("echo \"at=$(pwd)\"\r"));
    // The shell reports its own folder, which proves where the process started and not just what
    // the controller says.
    EXPECT_TRUE(shows(*controller, QStringLiteral("at=") + design));
    test::installSignedInEngines();
}

TEST_F(DesignTerminalsTest, AFolderPreparedAfterTheQuitsSignalStartsNothing)
{
    EngineAvailability::install(std::make_unique<DesignResolver>(DesignResolver::none(QStringLiteral("late"))));
    BrisentaDesignTerminals terminals;
    const BrisentaProject project = canvas(QStringLiteral("late"));
    ASSERT_TRUE(QDir().mkpath(project.path + QStringLiteral("/.qelmar/design")));
    TerminalController* controller = nullptr;
    {
        test::ThreadPoolHold held(HostFiles::waitingPool());
        controller = terminals.controller(project);
        // Nothing has started, so there is no process to signal and the list is empty. The
        // preparation stays pending, and its answer arrives after this call.
        EXPECT_TRUE(terminals.terminateAll().empty());
        // Opened inside the block so that the preparation can run to its end while the test waits
        // for the pool.
        held.open();
        ASSERT_TRUE(HostFiles::waitingPool().waitForDone(test::eventTimeoutMs));
    }
    // The pool's answer still has to be delivered on this thread. Without this, the final check
    // would pass merely because the answer had not come.
    ASSERT_TRUE(test::waitForQueuedCalls());
    // The folder is the moved one, so the answer did arrive and the session stayed stopped because
    // of the quit.
    EXPECT_EQ(controller->workingDirectory(), project.path + QStringLiteral("/.mirovanti/design")) << "answered";
    EXPECT_FALSE(controller->isRunning());
    test::installSignedInEngines();
}

// The reference codebase is a project's file: each start reads it on the host layer's pool, in turn after the
// codebase chosen just before, and the agent starts once it is read.
TEST_F(DesignTerminalsTest, TheCodebaseIsReadOffTheWindowsThreadAfterItsChoiceAndTheAgentStartsWithIt)
{
    EngineAvailability::install(std::make_unique<DesignResolver>(DesignResolver::engine(HarnessProvider::claude)));
    standInAgent();
    BrisentaDesignTerminals terminals;
    const BrisentaProject shop = canvas(QStringLiteral("reference"));
    TerminalController* controller = started(terminals, shop);
    // The script prints " up" after its arguments, so once this shows they are all on screen and a
    // missing option is truly missing.
    ASSERT_TRUE(shows(*controller, QStringLiteral(" up")));
    EXPECT_FALSE(controller->termView()->text().contains(QStringLiteral("--add-dir")));

    // The space in the name checks that the path reaches the agent as part of one argument.
    const QString codebase = folder.filePath(QStringLiteral("the app"));
    ASSERT_TRUE(QDir().mkpath(codebase));
    {
        test::ThreadPoolHold held(HostFiles::waitingPool());
        // The write goes into the same queue, for the same project, as the read that the restart
        // asks for, so the read comes second and finds the new path. The root and the codebase are
        // copied into the lambda, because it runs later on another thread.
        BrisentaFiles::turns().run(LocalHost::sharedHost(), shop.path, [root = shop.path, codebase](HostFiles& files) {
            BrisentaBrief::setCodebase(root, codebase, files);
        });
        controller->restart();
        ASSERT_TRUE(test::waitForQueuedCalls());
        EXPECT_TRUE(controller->isRunning());
        // A session counts as running while it waits for its codebase, but no process exists yet.
        // The process number is therefore the one to look at here.
        EXPECT_EQ(controller->termView()->processID(), 0) << "started before the codebase was read";
    }
    // The script joins its arguments with spaces, so the path appears without quotes. The option
    // that follows it shows that the path ended where it should.
    EXPECT_TRUE(shows(*controller, QStringLiteral("--add-dir ") + codebase + QStringLiteral(" --append")));
    test::installSignedInEngines();
}

TEST_F(DesignTerminalsTest, ASessionStoppedOrGoneWhileItsCodebaseIsReadStartsNothing)
{
    const BrisentaProject shop = canvas(QStringLiteral("gone"));
    // These controllers are made directly and not through BrisentaDesignTerminals, so the test has
    // to create the working folder itself.
    ASSERT_TRUE(QDir().mkpath(shop.path + QStringLiteral("/.mirovanti/design")));
    const auto session = [&] {
        return std::make_unique<TerminalController>(QUuid::createUuid(), BrisentaDesignTerminals::projectUUID(shop.path),
                                                    Kind::claude(), shop.path + QStringLiteral("/.mirovanti/design"),
                                                    std::nullopt, SessionRole::design, HarnessProvider::claude,
                                                    std::nullopt, std::nullopt);
    };
    standInAgent();
    std::unique_ptr<TerminalController> stopped = session();
    std::unique_ptr<TerminalController> gone = session();
    // Read in turn after the other two: once it has started, their answers have come.
    std::unique_ptr<TerminalController> after = session();
    {
        // Keeps all three reads waiting, so that one session can be stopped and another destroyed
        // before its answer comes.
        test::ThreadPoolHold held(HostFiles::waitingPool());
        stopped->start();
        gone->start();
        after->start();
        stopped->terminate();
        // Its read is still pending, so the answer will find no controller and must not touch the
        // destroyed one.
        gone.reset();
    }
    ASSERT_TRUE(waitUntil([&] { return after->termView()->processID() > 0; }));
    EXPECT_FALSE(stopped->isRunning());
    // No process was started by the late answer, which goes beyond the session calling itself
    // stopped.
    EXPECT_EQ(stopped->termView()->processID(), 0);
    // The script would otherwise sleep on after the test.
    after->terminate();
}

TEST_F(DesignTerminalsTest, CodexOrAgyRunUnderTheChosenAccount)
{
    const QUuid account = QUuid::fromString(u"AB000000-0000-4000-A000-0000000000AA");
    BrisentaDesignTerminals terminals;
    for (const HarnessProvider provider : {HarnessProvider::codex, HarnessProvider::gemini}) {
        // Installed before the controller is asked for, since the engine is chosen when the
        // session is made.
        EngineAvailability::install(std::make_unique<DesignResolver>(DesignResolver::engine(provider, account)));
        // The provider's name serves as the folder's name, so each round has its own project. With
        // one shared project, the second round would get back the codex session of the first.
        TerminalController* controller = terminals.controller(canvas(toString(provider)));
        EXPECT_EQ(controller->provider(), provider);
        EXPECT_EQ(controller->engineProfileID(), account);
        EXPECT_EQ(controller->kind(), Kind::claude());
        EXPECT_EQ(controller->role(), SessionRole::design);
    }
    test::installSignedInEngines();
}

TEST_F(DesignTerminalsTest, RestartStopsWhatRunsClearsTheScreenAndStartsAgain)
{
    EngineAvailability::install(std::make_unique<DesignResolver>(DesignResolver::engine(HarnessProvider::claude)));
    // Prints the script's process number instead of its arguments.
    standInAgent("agent $$ up");
    BrisentaDesignTerminals terminals;
    BrisentaDesignTerminalView view(canvas(QStringLiteral("restart")), {}, terminals, AppSettings::shared());
    view.resize(420, 360);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    TerminalController* controller = view.controller();
    EXPECT_EQ(view.backButton(), nullptr);
    ASSERT_TRUE(shows(*controller, QStringLiteral(" up")));
    const qint32 firstShell = controller->termView()->processID();
    // Recorded before the restart, because the tree cannot be walked from the shell once that has
    // ended. Identities are kept so that each process can be checked later.
    const std::vector<AgentProcessPolicy::Identity> firstGroup = AgentProcessPolicy::tree(firstShell, true);
    ASSERT_GE(firstGroup.size(), 2u) << "the shell and the agent";
    EXPECT_EQ(view.restartButton()->toolTip(), QStringLiteral("Restart — picks up a newly linked codebase"));

    // While the agent runs: its group goes, the screen is cleared, a new session starts.
    QTest::mouseClick(view.restartButton(), Qt::LeftButton);
    // The restart stops the old group before it starts a new one, so the change of process number
    // is waited for and not expected at once.
    ASSERT_TRUE(waitUntil([&] { return controller->termView()->processID() != firstShell; }));
    for (const AgentProcessPolicy::Identity& identity : firstGroup)
        EXPECT_TRUE(waitUntil([&] { return !identity.alive(); })) << identity.pid;
    ASSERT_TRUE(shows(*controller, QStringLiteral(" up")));
    EXPECT_EQ(controller->termView()->text().count(QStringLiteral(" up")), 1) << "the old screen is gone";

    // The agent ended, the shell after it runs: that shell is stopped first.
    const qint32 secondShell = controller->termView()->processID();
    // Kills what runs below the shell and spares the shell itself, as if the agent had ended by
    // itself.
    for (const AgentProcessPolicy::Identity& identity : AgentProcessPolicy::tree(secondShell, true))
        if (identity.pid != secondShell)
            ::kill(identity.pid, SIGKILL);
    controller->termView()->send(QStringLiteral("echo \"shell $$ after\"\r"));
    ASSERT_TRUE(shows(*controller, QStringLiteral(" after")));
    // The session counts as running as long as its shell does, even without an agent.
    EXPECT_TRUE(controller->isRunning());
    QTest::mouseClick(view.restartButton(), Qt::LeftButton);
    // This time the restart has only the bare shell to stop, and it has to be gone as well.
    ASSERT_TRUE(waitUntil([&] { return test::processGone(secondShell); }));
    ASSERT_TRUE(shows(*controller, QStringLiteral(" up")));

    // The shell ended too: restart only starts.
    for (const AgentProcessPolicy::Identity& identity : AgentProcessPolicy::tree(controller->termView()->processID(), true))
        identity.signal(SIGKILL);
    // With the shell killed too, the session notices its end by itself; no stop was asked for. Its
    // tooltip then drops the part about a newly linked codebase.
    ASSERT_TRUE(waitUntil([&] { return !controller->isRunning(); }));
    EXPECT_EQ(view.restartButton()->toolTip(), QStringLiteral("Restart"));
    QTest::mouseClick(view.restartButton(), Qt::LeftButton);
    // Holds directly after the click, since a start counts as running before its process exists.
    EXPECT_TRUE(controller->isRunning());
    ASSERT_TRUE(shows(*controller, QStringLiteral(" up")));
    EXPECT_EQ(view.restartButton()->toolTip(), QStringLiteral("Restart — picks up a newly linked codebase"));
    test::installSignedInEngines();
}

TEST_F(DesignTerminalsTest, TheViewHasABackButtonOnlyWhenGivenOne)
{
    EngineAvailability::install(std::make_unique<DesignResolver>(DesignResolver::none(QStringLiteral("none"))));
    BrisentaDesignTerminals terminals;
    int backs = 0;
    // The callback is what makes the button appear. The restart test passes an empty one and
    // expects a null button.
    BrisentaDesignTerminalView view(canvas(QStringLiteral("back")), [&] { ++backs; }, terminals, AppSettings::shared());
    view.resize(420, 360);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_NE(view.backButton(), nullptr);
    EXPECT_EQ(view.backButton()->toolTip(), QStringLiteral("Back to projects"));
    EXPECT_EQ(view.briefButton()->toolTip(), QStringLiteral("Project brief"));
    EXPECT_EQ(view.memoryButton()->toolTip(), QStringLiteral("Design memory"));
    QTest::mouseClick(view.backButton(), Qt::LeftButton);
    EXPECT_EQ(backs, 1);
    // The terminal has the keyboard once the view is shown.
    EXPECT_TRUE(waitUntil([&] { return view.controller()->termView()->hasFocus(); }));
    test::installSignedInEngines();
}

TEST_F(DesignTerminalsTest, AtQuitEveryAgentsGroupIsSignalledAndWhatIgnoresItIsListed)
{
    EngineAvailability::install(std::make_unique<DesignResolver>(DesignResolver::engine(HarnessProvider::claude)));
    const QString agent = folder.filePath(QStringLiteral("stubborn.sh"));
    QFile script(agent);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The empty trap makes the script ignore TERM and HUP, and a child inherits ignored signals,
    // so its sleep ignores them too. The wait keeps the script alive beside the sleep, which gives
    // the group a third process.
    script.write("#!/bin/sh\ntrap '' TERM HUP\nsleep 600 &\necho \"stubborn up\"\nwait\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    AppSettings::shared().setClaudeCommand(shellQuoted(agent));
    BrisentaDesignTerminals terminals;
    TerminalController* one = started(terminals, canvas(QStringLiteral("one")));
    TerminalController* two = started(terminals, canvas(QStringLiteral("two")));
    // The line is printed after the trap is set and the sleep has started, so each group is
    // complete and stubborn before it is signalled.
    ASSERT_TRUE(shows(*one, QStringLiteral("stubborn up")));
    ASSERT_TRUE(shows(*two, QStringLiteral("stubborn up")));
    const std::vector<AgentProcessPolicy::Identity> signalled = terminals.terminateAll();
    // The sessions count as stopped once they have been signalled, even though the processes that
    // ignored the signals may still be alive.
    EXPECT_FALSE(one->isRunning());
    EXPECT_FALSE(two->isRunning());
    // Each: the shell, the agent and its sleep.
    ASSERT_GE(signalled.size(), 6u);
    // Whatever is still alive after the delay is killed outright, which the trap cannot prevent.
    AgentProcessPolicy::killSurvivorsAfter(signalled, 0.3);
    for (const AgentProcessPolicy::Identity& identity : signalled)
        EXPECT_TRUE(waitUntil([&] { return !identity.alive(); })) << identity.pid;
    EXPECT_TRUE(terminals.terminateAll().empty()) << "nothing runs any more";
    test::installSignedInEngines();
}
