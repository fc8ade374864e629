// A terminal session's life: start, title, output, end, restart; the registry
// that keeps the sessions; the container and host view that show them.
#include "app/Host/HostRegistry.h"
#include "app/Models/AppSettings.h"
#include "app/Style/AppFonts.h"
#include "app/Store/ProjectStore.h"
#include "app/Terminal/AppTerminalView.h"
#include "app/Terminal/TerminalContainerView.h"
#include "app/Terminal/TerminalController.h"
#include "app/Terminal/TerminalRegistry.h"
#include "app/Style/TerminalTheme.h"
#include "tests/support/HermeticShell.h"
#include "tests/support/TestEnvironment.h"
#include "app/Views/TerminalCard/TerminalHostView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QScopeGuard>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <csignal>
#include <gtest/gtest.h>

using namespace mirovanti;
using test::waitUntil;
using Kind = SessionSpec::Kind;

namespace {

// Runs each test against a controlled shell and empties the shared registries and settings
// afterwards, since those outlive a single test. Controllers from make() belong to the test
// through their unique_ptr; those obtained from the shared registry are ended in TearDown.
class TerminalSessions : public ::testing::Test {
protected:
    // Set before a controller exists; tests that need the real bash replace the path again as
    // their first step.
    void SetUp() override { AppSettings::shared().setShellPath(test::hermeticShell()); }
    void TearDown() override
    {
        TerminalRegistry::shared().terminateEverything();
        HostRegistry::shared().hosts.clear();
        HostRegistry::shared().states.clear();
        test::clearStandardDefaults();
    }

    // Each call draws new random ids, so two controllers are never the same session. Nothing runs
    // until start() is called. Giving a hostID makes the session a remote one, looked up among the
    // configured hosts.
    static std::unique_ptr<TerminalController> make(const Kind& kind, HarnessProvider provider = HarnessProvider::claude,
                                                    const std::optional<QString>& hostID = std::nullopt)
    {
        return std::make_unique<TerminalController>(QUuid::createUuid(), QUuid::createUuid(), kind, QDir::homePath(),
                                                    std::nullopt, std::nullopt, provider, std::nullopt, hostID);
    }

    // Polls the view's whole text until it contains the wanted string, and puts the screen into
    // the failure message. The typed command line is echoed to the same screen, so a test should
    // wait for something the command line itself does not contain: "echo $((6*7))" is typed, but
    // only the shell's answer contains 42.
    static ::testing::AssertionResult shows(const TerminalController& controller, const QString& text)
    {
        if (waitUntil([&] { return controller.termView()->text().contains(text); }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "never showed \"" << text.toStdString() << "\":\n"
                                             << controller.termView()->text().toStdString();
    }

    // The shell's prompt shows after what came before it: the shell waits for input.
    static ::testing::AssertionResult promptsAfter(const TerminalController& controller, const QString& text)
    {
        return shows(controller, text + QLatin1String(test::shellPrompt));
    }

    // A carriage return is what the Enter key sends. This does not wait for the prompt; input sent
    // early stays in the pseudo-terminal until the shell reads it.
    static void type(TerminalController& controller, const QString& line)
    {
        controller.termView()->send(line + QLatin1Char('\r'));
    }
};

} // namespace

TEST_F(TerminalSessions, AShellRunsReportsItsTitleAndItsEnd)
{
    auto controller = make(Kind::shell());
    controller->start();
    EXPECT_TRUE(controller->isRunning());
    // The process id is the evidence that a second start() did not replace the running shell.
    const qint32 pid = controller->termView()->processID();
    controller->start(); // running: nothing happens
    EXPECT_EQ(controller->termView()->processID(), pid);

    // The escape sequence sets the window title, and the blanks and the newline around it are
    // trimmed to "my build". $TERM is expanded by the shell, so the awaited text cannot come from
    // the echoed command.
    type(*controller, QStringLiteral(R"(printf '\033]0;  my build \n\007'; echo "term=$TERM")"));
    EXPECT_TRUE(shows(*controller, QStringLiteral("term=xterm-256color")));
    EXPECT_TRUE(waitUntil([&] { return controller->reportedTitle() == QStringLiteral("my build"); }));
    // A title of nothing but whitespace counts as no title: the value becomes empty as an
    // optional, not an empty string.
    type(*controller, QStringLiteral(R"(printf '\033]0; \n \007')"));
    EXPECT_TRUE(waitUntil([&] { return !controller->reportedTitle(); }));

    type(*controller, QStringLiteral("exit 7"));
    ASSERT_TRUE(waitUntil([&] { return !controller->isRunning(); }));
    EXPECT_EQ(controller->exitCode(), 7);

    // Started again, the exit code is cleared until the next end.
    controller->start();
    EXPECT_EQ(controller->exitCode(), std::nullopt);
    controller->terminate();
    // terminate() has updated the state by the time it returns, so no waiting is needed here. The
    // negative value, -15 for SIGTERM, keeps a stop by signal apart from a status the program
    // chose itself, such as the 7 above.
    EXPECT_FALSE(controller->isRunning());
    EXPECT_EQ(controller->exitCode(), -SIGTERM) << "stopped: the signal it was sent, negative";
    EXPECT_TRUE(waitUntil([&] { return test::processGone(pid); }));
}

TEST_F(TerminalSessions, RecentOutputIsTheLastNonEmptyLinesTrimmed)
{
    auto controller = make(Kind::shell());
    // Feeds the screen directly, so no process is involved and the content is exact. Two of the
    // four lines hold text; the empty one and the one of spaces are skipped before lines are
    // counted.
    controller->termView()->session().screen().feed("  alpha  \r\n\tbeta\r\n\r\n   \r\n");
    // Zero is raised to one line, so the last line with text is returned. Asking for 50 below
    // gives the two there are, without padding.
    EXPECT_EQ(controller->recentOutput(0), QStringLiteral("beta"));
    EXPECT_EQ(controller->recentOutput(2), QStringLiteral("alpha\nbeta"));
    EXPECT_EQ(controller->recentOutput(50), QStringLiteral("alpha\nbeta"));
}

TEST_F(TerminalSessions, OutputWhileHiddenIsMarkedUnseenOnce)
{
    auto controller = make(Kind::shell());
    int changes = 0;
    // Counts changes of the flag, not pieces of output, so that observers are not told again for a
    // flag that is already set.
    QObject::connect(controller.get(), &TerminalController::hasUnseenOutputChanged, [&] { ++changes; });
    controller->start();
    type(*controller, QStringLiteral("echo $((6*7))"));
    EXPECT_TRUE(shows(*controller, QStringLiteral("42\n")));
    // A terminal is visible unless told otherwise, and what arrives while it is visible is never
    // marked.
    EXPECT_FALSE(controller->hasUnseenOutput());

    controller->setVisible(false);
    // Two separate outputs while hidden must raise the flag once. The line breaks around the 4 in
    // the next check make it match a complete output line.
    type(*controller, QStringLiteral("echo $((1+1)); echo $((2+2))"));
    EXPECT_TRUE(shows(*controller, QStringLiteral("\n4\n")));
    // The screen takes the output before the session tells of it (at most once a frame).
    EXPECT_TRUE(waitUntil([&] { return controller->hasUnseenOutput(); }));
    EXPECT_EQ(changes, 1);
    // The count was compared before this point because clearing the flag is a change too.
    controller->clearUnseenOutput();
    controller->setVisible(true);
    type(*controller, QStringLiteral("echo $((3*3))"));
    EXPECT_TRUE(shows(*controller, QStringLiteral("\n9\n")));
    EXPECT_FALSE(controller->hasUnseenOutput());
    controller->terminate();
}

// A font-size change resizes the hidden tabs too, and their shells draw the
// prompt again: that is our own doing, not output to see.
TEST_F(TerminalSessions, AShellsRedrawAfterOurResizeIsNotUnseenOutput)
{
    auto controller = make(Kind::shell());
    controller->start();
    ASSERT_TRUE(promptsAfter(*controller, QString()));
    type(*controller, QStringLiteral("echo $((6*7))"));
    // What shows before the resize is the whole screen the shell drew, its next prompt included.
    ASSERT_TRUE(promptsAfter(*controller, QStringLiteral("42\n")));
    controller->setVisible(false);
    TerminalSession& session = controller->termView()->session();
    // Collects the raw bytes the shell sends after the resize. They show that a redraw really
    // came, and are printed percent-encoded on failure so that control characters can be read.
    QByteArray redraw;
    QObject::connect(&session, &TerminalSession::outputRead, [&](QByteArrayView bytes) { redraw += bytes.toByteArray(); });
    // The controller hears of output before this does.
    int toldAfterRedraw = 0;
    // Qt calls directly connected slots in the order they were connected. When this counter rises,
    // the controller has already dealt with the same signal, so checking its flag afterwards is no
    // race. Signals that come before any redraw bytes are not counted.
    QObject::connect(&session, &TerminalSession::outputArrived, [&] { toldAfterRedraw += redraw.isEmpty() ? 0 : 1; });
    const int columns = session.screen().columns();
    const QString shown = controller->recentOutput(50);
    QFont font = controller->termView()->terminalFont();
    // Half as large again means fewer columns fit the same width. The assertion after it makes
    // sure a resize took place, without which the rest would prove nothing.
    font.setPointSizeF(font.pointSizeF() * 1.5);
    controller->termView()->setTerminalFont(font);
    ASSERT_NE(session.screen().columns(), columns);
    // The prompt drawn again: what shows is what showed.
    ASSERT_TRUE(waitUntil([&] { return toldAfterRedraw > 0 && controller->recentOutput(50) == shown; }))
        << redraw.toPercentEncoding().toStdString();
    // Both halves of the wait were needed: bytes had arrived and been handled, and the text was
    // back to what it was before. Only then does an unset flag mean that the redraw was ignored.
    EXPECT_FALSE(controller->hasUnseenOutput()) << redraw.toPercentEncoding().toStdString();
    // The allowance for redraws must end with the redraw: ordinary output of the still hidden
    // shell is marked again.
    type(*controller, QStringLiteral("echo $((2+3))"));
    EXPECT_TRUE(waitUntil([&] { return controller->hasUnseenOutput(); }));
    controller->terminate();
}

TEST_F(TerminalSessions, AnotherClaudeAccountRestartsOnlyARunningClaudeCodeSession)
{
    // Stands in for the real program. Arguments placed after the command would go to "true", which
    // ignores them, and the echoed line marks one start on the screen.
    AppSettings::shared().setClaudeCommand(QStringLiteral("echo \"claude in $CLAUDE_CONFIG_DIR\"; true"));
    auto claude = make(Kind::claude());
    auto shell = make(Kind::shell());
    const QUuid work = QUuid::createUuid();

    claude->applyClaudeProfile(std::nullopt); // the same: nothing
    claude->applyClaudeProfile(work);          // not running: only kept
    EXPECT_EQ(claude->claudeProfileID(), work);
    EXPECT_FALSE(claude->isRunning());

    claude->start();
    shell->start();
    // Waiting for the first line makes sure the program has begun before its process id is noted
    // for comparison.
    ASSERT_TRUE(shows(*claude, QStringLiteral("claude in")));
    const qint32 claudePid = claude->termView()->processID();
    const qint32 shellPid = shell->termView()->processID();
    // The same kind of call has two effects: the running Claude session goes from the work profile
    // back to none and restarts, while the plain shell only stores the new id and keeps its
    // process.
    claude->applyClaudeProfile(std::nullopt);
    shell->applyClaudeProfile(work);
    EXPECT_EQ(shell->termView()->processID(), shellPid);
    EXPECT_EQ(shell->claudeProfileID(), work);
    // The session counts as running through the whole restart, also between the end of the old
    // process and the start of the new one.
    EXPECT_TRUE(claude->isRunning());
    // The restarted session starts once the old program has ended, on a reset screen.
    EXPECT_TRUE(waitUntil([&] {
        // A process id of 0 means that there is no process at the moment, so the wait asks for one
        // that is both positive and different from the old.
        const qint32 pid = claude->termView()->processID();
        return pid > 0 && pid != claudePid;
    }));
    EXPECT_TRUE(test::processGone(claudePid));
    EXPECT_TRUE(shows(*claude, QStringLiteral("claude in")));
    // One occurrence, although the program has printed it twice: the first went with the screen
    // reset. Without the reset this would be 2.
    EXPECT_EQ(claude->termView()->text().count(QStringLiteral("claude in")), 1);
    claude->terminate();
    shell->terminate();
}

TEST_F(TerminalSessions, ARemoteSessionWithoutItsHostSaysSoAndEndsWithOne)
{
    // TearDown leaves the host registry empty, so this id names no configured host.
    auto controller = make(Kind::shell(), HarnessProvider::claude, QStringLiteral("gone-host"));
    controller->start();
    // A remote session counts as running from start() on, before any process exists, and that is
    // what lets the second start() below be turned away.
    EXPECT_TRUE(controller->isRunning());
    controller->start(); // a second start while it prepares starts nothing more
    EXPECT_TRUE(shows(*controller,
                      QStringLiteral("Server gone-host is not set up on this computer — add it from the sidebar, then press Restart.")));
    ASSERT_TRUE(waitUntil([&] { return !controller->isRunning(); }));
    EXPECT_EQ(controller->exitCode(), 1);
    // The message is counted as well as found, because a second preparation would have printed it
    // twice.
    EXPECT_EQ(controller->termView()->text().count(QStringLiteral("not set up")), 1);
}

TEST_F(TerminalSessions, ARemoteSessionTerminatedWhileItPreparesStartsNothing)
{
    auto controller = make(Kind::shell(), HarnessProvider::claude, QStringLiteral("gone-host"));
    controller->start();
    // Called straight after start(), while the preparation is still pending. The cancelled start
    // must neither launch a process nor print the message about the missing host later.
    controller->terminate();
    // The condition is never true, so this simply lets 100 ms pass, time in which a late start
    // would show itself. The result is of no interest.
    waitUntil([] { return false; }, 100);
    EXPECT_FALSE(controller->isRunning());
    EXPECT_EQ(controller->termView()->processID(), 0);
    EXPECT_FALSE(controller->termView()->text().contains(QStringLiteral("not set up")));
}

TEST_F(TerminalSessions, AppearanceComesFromTheThemeFontAndScale)
{
    AppSettings& settings = AppSettings::shared();
    settings.setThemeName(QStringLiteral("Nord"));
    settings.setFontName(QStringLiteral("DejaVu Sans Mono"));
    settings.setFontSize(15);
    auto controller = make(Kind::shell());
    controller->applyAppearance();
    AppTerminalView& view = *controller->termView();
    EXPECT_EQ(view.terminalFont().family(), QStringLiteral("DejaVu Sans Mono"));
    // One design point is one device-independent pixel.
    const qreal size = sizedFont(view.terminalFont(), 15).pointSizeF();
    // The setting counts pixels while the font holds points, so the value depends on the screen:
    // at 96 dots per inch, 15 pixels are 11.25 points. It is kept as the base for the scaled size
    // further down.
    EXPECT_EQ(view.terminalFont().pointSizeF(), size);
    // On the light surface a dark theme's pale text would vanish: the light theme's colours stand in.
    ASSERT_EQ(currentColorScheme(), ColorScheme::light);
    EXPECT_EQ(view.backgroundColor(), appSurface(ColorScheme::light));
    EXPECT_EQ(view.foregroundColor(), TerminalTheme::paper().foreground);
    // The theme is still Nord. On the dark surface its own foreground is readable, so it returns,
    // while the background goes on following the app.
    applyColorScheme(ColorScheme::dark);
    controller->applyAppearance();
    EXPECT_EQ(view.backgroundColor(), appSurface(ColorScheme::dark));
    EXPECT_EQ(view.foregroundColor(), TerminalTheme::nord().foreground);
    applyColorScheme(ColorScheme::light);

    // With its own background in use, the theme brings both colours even though the app is light.
    // The scale multiplies the converted size, so 11.25 points would become 9.225.
    settings.setTerminalUsesAppBackground(false);
    controller->setFontScale(0.82);
    controller->applyAppearance();
    EXPECT_EQ(view.backgroundColor(), TerminalTheme::nord().background);
    EXPECT_EQ(view.foregroundColor(), TerminalTheme::nord().foreground);
    EXPECT_DOUBLE_EQ(view.terminalFont().pointSizeF(), size * 0.82);
    // A dark theme gives the view the dark side.
    EXPECT_EQ(view.palette().color(QPalette::Window), appPalette(ColorScheme::dark).color(QPalette::Window));
    EXPECT_FALSE(controller->isUsingMetal());

    // An unknown font falls back to the system's monospaced one.
    settings.setFontName(QStringLiteral("SF Mono"));
    controller->applyAppearance();
    // QFontInfo describes the face really used for drawing, whereas QFont would only repeat the
    // name that was asked for.
    EXPECT_TRUE(QFontInfo(view.terminalFont()).fixedPitch());
}

// Whatever family the settings name, the terminal draws with a fixed-pitch
// face: fontconfig answers an unknown or proportional name with some face,
// not always a fixed-pitch one.
TEST_F(TerminalSessions, TheTerminalFontIsFixedPitchWhateverTheSettingsName)
{
    // Covers an installed fixed-pitch family, an unknown one, an empty name and a proportional
    // one. Where no family is given, the replacement is left open and only its fixed pitch is
    // checked.
    const struct {
        QString name;
        std::optional<QString> family; // kept when it is installed and fixed-pitch
    } cases[] = {
        {QStringLiteral("DejaVu Sans Mono"), QStringLiteral("DejaVu Sans Mono")},
        {QStringLiteral("SF Mono"), std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("DejaVu Sans"), std::nullopt},
    };
    // One controller goes through all the cases, so each font has to replace the one before it.
    auto controller = make(Kind::shell());
    for (const auto& c : cases) {
        AppSettings::shared().setFontName(c.name);
        controller->applyAppearance();
        const QFont font = controller->termView()->terminalFont();
        EXPECT_TRUE(QFontInfo(font).fixedPitch()) << c.name.toStdString() << " → " << QFontInfo(font).family().toStdString();
        if (c.family)
            EXPECT_EQ(font.family(), *c.family);
    }
}

// An agent CLI installed for one user (in ~/.local/bin, where the engine
// status finds it) starts in its terminal even though the login shell's
// own search path does not list that folder; a plain shell keeps the login
// shell's search path as it is.
TEST_F(TerminalSessions, AnAgentTabRunsTheEngineTheStatusFoundAndAShellTabKeepsTheLoginPath)
{
    // The program's own start file over a login setup: the real bash reads it.
    AppSettings::shared().setShellPath(QStringLiteral("/bin/bash"));
    const QString home = QDir::homePath();
    const QString loginPath = QStringLiteral("/usr/bin:/bin:") + home + QStringLiteral("/login-only");
    // Runs on every way out, a failed ASSERT included. Files left in the home folder would change
    // what later shells read or find.
    const auto cleanUp = qScopeGuard([&] {
        for (const QString& file : {QStringLiteral("/.bash_profile"), QStringLiteral("/.local/bin/claude"),
                                    QStringLiteral("/claude-argv")})
            QFile::remove(home + file);
    });
    QFile profile(home + QStringLiteral("/.bash_profile"));
    ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
    profile.write(QStringLiteral("export PATH=\"%1\"\n").arg(loginPath).toUtf8());
    profile.close();
    QDir().mkpath(home + QStringLiteral("/.local/bin"));
    const QString argvFile = home + QStringLiteral("/claude-argv");
    QFile fake(home + QStringLiteral("/.local/bin/claude"));
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    // Writes its arguments, one per line, under a temporary name and then renames the file. A
    // rename within a folder is atomic, so once the wait below sees the file it is complete.
    fake.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$HOME/claude-argv.part\"\nmv \"$HOME/claude-argv.part\" \"$HOME/claude-argv\"\n");
    // Closed before anything runs it, because Linux refuses to execute a file that is still open
    // for writing.
    fake.close();
    fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    auto agent = make(Kind::claude());
    agent->start();
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(argvFile); }))
        << agent->termView()->text().toStdString();
    QFile argv(argvFile);
    ASSERT_TRUE(argv.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(argv.readAll()).contains(QStringLiteral("--append-system-prompt-file")));
    EXPECT_FALSE(agent->termView()->text().contains(QStringLiteral("command not found")));

    // The login path stays, after the tool folders the start-up file puts first again.
    auto shell = make(Kind::shell());
    shell->start();
    type(*shell, QStringLiteral(R"(echo "path=[$PATH]")"));
    // The closing bracket pins the login path to the end of PATH, whole and in its own order. The
    // next check pins the first tool folder to the front. The typed line holds $PATH unexpanded
    // and can match neither.
    EXPECT_TRUE(shows(*shell, QLatin1Char(':') + loginPath + QLatin1Char(']')));
    EXPECT_TRUE(shows(*shell, QStringLiteral("path=[") + TerminalController::toolDirectories(std::nullopt, shell->projectID()).first() + QLatin1Char(':')));
}

TEST_F(TerminalSessions, TheToolsAndTheEngineComeFirstOverAProfileThatSetsThePathAfresh)
{
    // The program's own start file over a login setup: the real bash reads it.
    AppSettings::shared().setShellPath(QStringLiteral("/bin/bash"));
    const QString home = QDir::homePath();
    const QString engines = home + QStringLiteral("/.local/bin");
    // The environment belongs to the whole test process, so the old PATH is kept and put back by
    // the guard below, whichever way the test ends.
    const QByteArray savedPath = qgetenv("PATH");
    const auto cleanUp = qScopeGuard([&] {
        qputenv("PATH", savedPath);
        QFile::remove(home + QStringLiteral("/.bash_profile"));
        QFile::remove(engines + QStringLiteral("/claude"));
    });
    QFile profile(home + QStringLiteral("/.bash_profile"));
    ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
    // Assigns PATH without mentioning the old value, so everything the app put there before the
    // shell started is lost. The checks below pass only if the folders are added again after the
    // profile has been read.
    profile.write("PATH=/usr/bin:/bin\nexport PATH\n");
    profile.close();
    QDir().mkpath(engines);
    QFile fake(engines + QStringLiteral("/claude"));
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    fake.write("#!/bin/sh\necho claude ran\n");
    fake.close();
    fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The app found claude where the person's profile no longer looks.
    qputenv("PATH", (engines + QStringLiteral(":/usr/bin:/bin")).toUtf8());

    struct Case {
        const char* name;
        bool claude;
    };
    // A Claude tab's shell is the one that follows when claude ends.
    for (const Case& c : {Case {"shell tab", false}, Case {"Claude tab", true}}) {
        auto terminal = make(c.claude ? Kind::claude() : Kind::shell());
        terminal->start();
        if (c.claude)
            ASSERT_TRUE(shows(*terminal, QStringLiteral("claude ran"))) << c.name;
        // "type" prints which file each name resolves to. ${PATH%%:*} removes everything from the
        // first colon on, so /a:/usr/bin gives /a, the folder searched first.
        type(*terminal, QStringLiteral("type ctx mirovanti claude; echo \"first=${PATH%%:*}\""));
        const QString tools = TerminalController::toolDirectories(std::nullopt, terminal->projectID()).first();
        EXPECT_TRUE(shows(*terminal, QStringLiteral("ctx is ") + tools + QStringLiteral("/ctx"))) << c.name;
        EXPECT_TRUE(shows(*terminal, QStringLiteral("mirovanti is ") + tools + QStringLiteral("/mirovanti"))) << c.name;
        EXPECT_TRUE(shows(*terminal, QStringLiteral("claude is ") + engines + QStringLiteral("/claude"))) << c.name;
        EXPECT_TRUE(shows(*terminal, QStringLiteral("first=") + tools)) << c.name;
        // Comes last on purpose: the echo runs after "type", so once "first=" has appeared, a
        // complaint about a missing command would already be on the screen.
        EXPECT_FALSE(terminal->termView()->text().contains(QStringLiteral("not found"))) << c.name;
    }
}

// ---- Registry ----------------------------------------------------------------------------------

namespace {

// Builds a project in memory without a store. Name and path are the same each time; only the
// sessions differ, and the list may be empty.
Project projectWith(std::vector<SessionSpec> sessions)
{
    Project project;
    project.name = QStringLiteral("app");
    project.path = QDir::homePath();
    project.sessions = std::move(sessions);
    return project;
}

} // namespace

TEST_F(TerminalSessions, TheRegistryMakesOneControllerPerSessionAndStartsIt)
{
    TerminalRegistry& registry = TerminalRegistry::shared();
    SessionSpec shell = SessionSpec::make(QStringLiteral("Shell"), Kind::shell());
    SessionSpec codex = SessionSpec::make(QStringLiteral("Codex"), Kind::claude(), QUuid::createUuid());
    codex.provider = HarnessProvider::codex;
    // Titled "Claude", but it runs a plain command that stays alive long enough to be counted. Its
    // provider is left at the default, unlike that of the codex session above.
    SessionSpec claude = SessionSpec::make(QStringLiteral("Claude"), Kind::command(QStringLiteral("sleep 30")),
                                           QUuid::createUuid());
    const Project project = projectWith({shell, codex, claude});

    TerminalController* first = registry.controller(shell, project);
    // Asking again returns the same object, and the first request has already started it without a
    // call to start().
    EXPECT_EQ(registry.controller(shell, project), first);
    EXPECT_TRUE(first->isRunning());
    EXPECT_EQ(first->projectID(), project.id);
    // Both sessions carry a profile id, but only the codex one reports it as its engine profile;
    // the other gives none.
    EXPECT_EQ(registry.controller(codex, project)->engineProfileID(), codex.profileID);
    EXPECT_EQ(registry.controller(claude, project)->engineProfileID(), std::nullopt);
    EXPECT_EQ(registry.liveCount(project), 3);

    // Terminating is not closing: the number of live sessions falls from 3 to 0, yet the
    // controllers stay registered and can be looked up.
    first->terminate();
    registry.existingController(codex.id)->terminate();
    registry.existingController(claude.id)->terminate();
    EXPECT_EQ(registry.liveCount(project), 0);
    EXPECT_NE(registry.existingController(shell.id), nullptr);
}

TEST_F(TerminalSessions, ClosingTerminatesAndForgets)
{
    TerminalRegistry& registry = TerminalRegistry::shared();
    const SessionSpec a = SessionSpec::make(QStringLiteral("A"), Kind::shell());
    const SessionSpec b = SessionSpec::make(QStringLiteral("B"), Kind::shell());
    const SessionSpec other = SessionSpec::make(QStringLiteral("C"), Kind::shell());
    const Project project = projectWith({a, b});
    const Project otherProject = projectWith({other});
    // The process ids are noted now because the controllers can no longer be asked once they are
    // closed.
    const qint32 pidA = registry.controller(a, project)->termView()->processID();
    const qint32 pidB = registry.controller(b, project)->termView()->processID();
    const qint32 pidOther = registry.controller(other, otherProject)->termView()->processID();

    registry.close(QUuid::createUuid()); // unknown: nothing
    registry.closeAll(projectWith({}));  // no sessions: nothing
    // The entry is gone from the registry as soon as this returns, while the process may take a
    // little longer to end; hence one direct check and one wait.
    registry.close(a.id);
    EXPECT_EQ(registry.existingController(a.id), nullptr);
    EXPECT_TRUE(waitUntil([&] { return test::processGone(pidA); }));
    // The project still lists session A, which is already closed and must do no harm here. The
    // session of the other project has to survive.
    registry.closeAll(project);
    EXPECT_EQ(registry.existingController(b.id), nullptr);
    EXPECT_NE(registry.existingController(other.id), nullptr);
    EXPECT_TRUE(waitUntil([&] { return test::processGone(pidB); }));

    // A closed session starts afresh.
    TerminalController* again = registry.controller(a, project);
    // The same spec is accepted after closing and gets a running controller again, so closing
    // leaves no mark against the id.
    EXPECT_TRUE(again->isRunning());
    registry.terminateEverything();
    EXPECT_EQ(registry.existingController(a.id), nullptr);
    EXPECT_EQ(registry.existingController(other.id), nullptr);
    EXPECT_TRUE(waitUntil([&] { return test::processGone(pidOther); }));
}

// A terminal that had the keyboard moves the focus as it goes, and whoever follows the focus asks the
// registry for terminals: at quit and on closing, the one going is no longer there to be found.
TEST_F(TerminalSessions, ATerminalGoingWithTheKeyboardIsNotFoundWhileItGoes)
{
    for (const bool everything : {false, true}) {
        SCOPED_TRACE(everything ? "terminate everything" : "close one");
        // A registry of its own, so that only this test's terminal is registered while the focus
        // moves.
        TerminalRegistry registry;
        const SessionSpec shell = SessionSpec::make(QStringLiteral("Shell"), Kind::shell());
        const SessionSpec other = SessionSpec::make(QStringLiteral("Other"), Kind::shell());
        const Project project = projectWith({shell, other});
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        // Gives the focus somewhere to go: when the terminal leaves the window, the keyboard
        // passes on and the application announces the change.
        auto* field = new QLineEdit(&window);
        layout->addWidget(field);
        AppTerminalView* view = registry.controller(shell, project)->termView();
        view->setParent(&window);
        layout->addWidget(view);
        window.show();
        QApplication::setActiveWindow(&window);
        view->setFocus();
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == view; }));

        // Holds one answer for each focus change, so the comparison below checks two things: the
        // focus moved exactly once, and the terminal was not found at that moment.
        QList<bool> foundWhileGoing;
        const QMetaObject::Connection asking
            = QObject::connect(qApp, &QApplication::focusChanged, [&] {
                  foundWhileGoing << (registry.existingController(shell.id) != nullptr);
                  // Listing all controllers in the middle of a removal must work too; the result
                  // is not needed.
                  registry.controllers();
              });
        if (everything)
            registry.terminateEverything();
        else
            registry.close(shell.id);
        // The lambda refers to variables of this loop round, while the application object lives
        // on, so the connection has to be cut before they go.
        QObject::disconnect(asking);
        EXPECT_EQ(foundWhileGoing, QList<bool>({false}));
        EXPECT_EQ(registry.existingController(shell.id), nullptr);
        registry.terminateEverything();
    }
}

TEST_F(TerminalSessions, TheRegistryFollowsTheStoresClosings)
{
    QTemporaryDir folder;
    ProjectStore store(folder.filePath(QStringLiteral("projects.json")));
    TerminalRegistry registry;
    // From here on the registry hears of closings from the store; the test itself never asks it to
    // close anything.
    registry.follow(store);
    const Project project = store.addProject(QDir::homePath());
    const std::optional<SessionSpec> spec = store.addSession(Kind::shell(), std::nullopt, std::nullopt, project.id);
    ASSERT_TRUE(spec);
    // The project is read from the store again because the copy above was taken before the session
    // was added.
    registry.controller(*spec, *store.project(project.id));
    store.closeSession(spec->id, project.id);
    EXPECT_EQ(registry.existingController(spec->id), nullptr);
}

TEST_F(TerminalSessions, ControllerChangesReachRegistryObserversAtMostEveryQuarterSecond)
{
    TerminalRegistry registry;
    const SessionSpec spec = SessionSpec::make(QStringLiteral("A"), Kind::shell());
    TerminalController* controller = registry.controller(spec, projectWith({spec}));
    controller->setVisible(false);
    int told = 0;
    QObject::connect(&registry, &TerminalRegistry::changed, [&] { ++told; });
    QElapsedTimer clock;
    clock.start();
    // Each title change is a change of the controller.
    for (int n = 0; n < 40; ++n)
        controller->termView()->send(QStringLiteral("printf '\\033]0;t%1\\007'\r").arg(n));
    // The last of the 40 titles has arrived, so the whole burst has been through the controller.
    EXPECT_TRUE(waitUntil([&] { return controller->reportedTitle() == QStringLiteral("t39"); }));
    EXPECT_TRUE(waitUntil([&] { return told > 0; }));
    // Stays a little longer than one interval, so that a delivery held back at the end of the
    // burst is counted as well.
    waitUntil([] { return false; }, TerminalRegistry::changeInterval + 50);
    // At most one delivery per interval, plus the first of the burst.
    EXPECT_LE(told, int(clock.elapsed() / TerminalRegistry::changeInterval) + 1);
    registry.terminateEverything();
}

// ---- Container and host view ----------------------------------------------------------------------

namespace {

// A terminal stand-in that counts the edit actions it is asked for.
class EditCounter : public QWidget {
    Q_OBJECT
public:
    int pastes = 0, copies = 0, selections = 0;
public Q_SLOTS:
    // The container knows this class only as a QWidget, so the calls can reach it only by name
    // through Qt's meta-object. The three must therefore stay slots with these exact names.
    void paste() { ++pastes; }
    void copy() { ++copies; }
    void selectAll() { ++selections; }
};

} // namespace

TEST(TerminalContainer, EmbeddingMovesTheTerminalAndItsClicksFollow)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* first = new TerminalContainerView;
    auto* second = new TerminalContainerView;
    layout->addWidget(first);
    layout->addWidget(second);
    window.resize(400, 400);
    window.show();
    QApplication::setActiveWindow(&window);
    // Lives on the stack, unlike the containers, which the window owns. Whatever parent it is
    // given must therefore let go of it and never delete it.
    AppTerminalView terminal;
    int firstFocus = 0, secondFocus = 0;
    first->onFocus = [&] { ++firstFocus; };
    second->onFocus = [&] { ++secondFocus; };

    first->embed(&terminal);
    EXPECT_EQ(terminal.parentWidget(), first);
    // Ten pixels are left free on each side, so a container of 400 by 190 gives the terminal 380
    // by 170.
    EXPECT_EQ(terminal.geometry(), first->rect().adjusted(10, 10, -10, -10));
    first->embed(&terminal); // again: nothing changes
    EXPECT_EQ(first->hosted(), &terminal);

    // Moving to the second container needs no release from the first, which notices by itself that
    // it hosts nothing any more.
    second->embed(&terminal);
    EXPECT_EQ(terminal.parentWidget(), second);
    EXPECT_EQ(first->hosted(), nullptr);
    // The click lands on the terminal, not on the container, and must reach the callback of the
    // present container alone.
    QTest::mouseClick(&terminal, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(secondFocus, 1);
    EXPECT_EQ(firstFocus, 0);
    EXPECT_TRUE(terminal.hasFocus());

    // A container that goes away leaves the terminal to its owner.
    delete second;
    // Qt deletes children along with their parent, so the container has to release the terminal in
    // its destructor; otherwise an object on the stack would be deleted.
    EXPECT_EQ(terminal.parentWidget(), nullptr);
    terminal.setParent(nullptr);
}

TEST(TerminalContainer, CopyPasteAndSelectAllKeysReachTheFocusedTerminalOnly)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* container = new TerminalContainerView;
    auto* field = new QLineEdit;
    layout->addWidget(container);
    layout->addWidget(field);
    EditCounter terminal;
    container->embed(&terminal);
    terminal.setFocusPolicy(Qt::StrongFocus);
    window.show();
    QApplication::setActiveWindow(&window);
    terminal.setFocus();

    // Ctrl with Shift, since Ctrl+C and Ctrl+V alone have to go through to the program in the
    // terminal.
    const Qt::KeyboardModifiers command = Qt::ControlModifier | Qt::ShiftModifier;
    QTest::keyClick(&terminal, Qt::Key_V, command);
    QTest::keyClick(&terminal, Qt::Key_C, command);
    QTest::keyClick(&terminal, Qt::Key_A, command);
    EXPECT_EQ(terminal.pastes, 1);
    EXPECT_EQ(terminal.copies, 1);
    EXPECT_EQ(terminal.selections, 1);
    // Other combinations are the terminal's own keys.
    QTest::keyClick(&terminal, Qt::Key_V, Qt::ControlModifier);
    // The modifiers must match exactly: adding Alt to the right combination is enough for it not
    // to count as paste.
    QTest::keyClick(&terminal, Qt::Key_V, command | Qt::AltModifier);
    EXPECT_EQ(terminal.pastes, 1);
    // With the focus elsewhere, nothing is routed.
    field->setFocus();
    QTest::keyClick(field, Qt::Key_V, command);
    EXPECT_EQ(terminal.pastes, 1);
    container->embed(nullptr);
    terminal.setParent(nullptr);
}

TEST(TerminalContainer, TheBackgroundFollowsTheAppearance)
{
    TerminalContainerView container;
    // Before it is first shown, the container has Midnight's background, whatever the app's scheme
    // is.
    EXPECT_EQ(container.backgroundColor(), TerminalTheme::midnight().background);
    container.show();
    applyColorScheme(ColorScheme::dark);
    // The container takes up the new scheme through the event loop, so pending events are handled
    // before the colour is read.
    QApplication::processEvents();
    EXPECT_EQ(container.backgroundColor(), appSurface(ColorScheme::dark));
    applyColorScheme(ColorScheme::light);
    QApplication::processEvents();
    EXPECT_EQ(container.backgroundColor(), appSurface(ColorScheme::light));
}

TEST(TerminalHost, TheControllersTerminalIsEmbeddedOnceShown)
{
    // Never started: embedding, focus and colours need the view only, not a running shell.
    TerminalController controller(QUuid::createUuid(), QUuid::createUuid(), Kind::shell(), QDir::homePath(),
                                  std::nullopt, std::nullopt, HarnessProvider::claude, std::nullopt, std::nullopt);
    int focused = 0;
    {
        TerminalHostView host(&controller, [&] { ++focused; });
        // Creating the host does not yet take the terminal; that happens when it is shown.
        EXPECT_EQ(host.container()->hosted(), nullptr);
        host.resize(500, 300);
        host.show();
        EXPECT_EQ(host.container()->hosted(), controller.termView());
        EXPECT_EQ(host.container()->backgroundColor(), AppSettings::shared().terminalBackground());
        QTest::mouseClick(controller.termView(), Qt::LeftButton, {}, QPoint(30, 30));
        EXPECT_EQ(focused, 1);
    }
    // The view outlives the host.
    EXPECT_EQ(controller.termView()->parentWidget(), nullptr);
}

#include "TerminalControllerTest.moc"
