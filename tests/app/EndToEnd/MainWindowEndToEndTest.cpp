// The built program under a virtual X display, driven from outside by
// xdotool as a person would drive it: real key presses and clicks.

#include "tests/app/EndToEnd/EndToEndFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace mirovanti;
using test::fakeReply;

namespace {

class MainWindowEndToEnd : public test::EndToEndFixture {
protected:
    // The program on a project without terminal sessions, a shell opened in the Terminal card
    // of the session pane's left column.
    void openAShellInTheTerminalCard()
    {
        seedProject(QStringLiteral("shells"));
        skipEngineSetup();
        ASSERT_NO_FATAL_FAILURE(startProgram(QStringLiteral("/bin/bash")));
        ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("shells"); }, 20000));
        ASSERT_TRUE(widenForTheLeftColumn(QStringLiteral("Terminal")));
        ASSERT_TRUE(clickCardUntil(QStringLiteral("Terminal"),
            [&] { return note(QStringLiteral("terminalCard")) == QLatin1String("No terminal here yet"); }));
        ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.openShell"), [&] {
            return note(QStringLiteral("terminalCard")) == QLatin1String("terminal shell");
        })) << contextLog().toStdString();
    }
};

} // namespace

// A project and a conversation made through the keyboard alone, kept over a
// restart, and SIGTERM right after a project is added.
TEST_F(MainWindowEndToEnd, AProjectAndAConversationThroughTheKeyboardSurviveARestart)
{
    skipEngineSetup();
    startProgram();
    ASSERT_NO_FATAL_FAILURE(addProjectThroughTheCard(QStringLiteral("demo")));
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("demo"); }, 60000))
        << "the new project was not shown; notes:\n" << contextLog().toStdString();
    EXPECT_TRUE(QFileInfo(home.filePath(QStringLiteral("Developer/demo/.git"))).isDir());

    // Into the message box at the foot of the conversation, then a message.
    const QSize size = windowSize();
    ASSERT_GT(size.width(), 0);
    tool({ QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(size.width() * 2 / 3),
        QString::number(size.height() - 90), QStringLiteral("click"), QStringLiteral("1") });
    type(QStringLiteral("hello from the keyboard"));
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("transcript")) == QLatin1String(fakeReply); }, 30000))
        << "last transcript row: " << note(QStringLiteral("transcript")).toStdString();
    QFile engineLog(home.filePath(QStringLiteral("engine.log")));
    ASSERT_TRUE(engineLog.open(QIODevice::ReadOnly));
    EXPECT_TRUE(engineLog.readAll().contains("hello from the keyboard"));

    // Quit from the menu's shortcut; Return takes the alert's default, "Quit".
    focusWindow();
    keys(QStringLiteral("ctrl+q"));
    ASSERT_TRUE(
        test::waitUntil([&] { return note(QStringLiteral("alert")) == QLatin1String("Quit Mirovanti?"); }, 20000))
        << "the quit alert did not appear";
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(program->waitForFinished(30000)) << "the program did not quit";
    EXPECT_EQ(program->exitStatus()->code, 0);
    EXPECT_TRUE(storedProjects().contains("\"demo\""));
    // The conversation is kept in the project's session archive.
    const QByteArray transcripts = archivedTranscripts();
    EXPECT_TRUE(transcripts.contains("hello from the keyboard"));
    EXPECT_TRUE(transcripts.contains(fakeReply));

    // Started again, it shows the project it had.
    QFile::remove(home.filePath(QStringLiteral(".local/state/log/mirovanti/context.log")));
    startProgram();
    EXPECT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("demo"); }, 20000));

    // SIGTERM right after adding a project: the program ends at once, cleanly, with the project kept.
    ASSERT_NO_FATAL_FAILURE(addProjectThroughTheCard(QStringLiteral("second")));
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("second"); }, 20000))
        << contextLog().toStdString();
    program->sendSignal(SIGTERM);
    ASSERT_TRUE(program->waitForFinished(30000));
    EXPECT_EQ(program->exitStatus()->code, 0) << programErrors().toStdString();
    EXPECT_FALSE(program->exitStatus()->signaled) << programErrors().toStdString();
    EXPECT_TRUE(storedProjects().contains("\"second\""));
}

// A message typed and not sent is in the conversation's composer after a quit
// and a new start; sent, its file is gone.
TEST_F(MainWindowEndToEnd, AnUnsentDraftIsBackAfterARestartAndGoesWhenSent)
{
    seedProject(QStringLiteral("drafts"));
    skipEngineSetup();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("drafts"); }, 20000));
    const QSize size = windowSize();
    const QString composer = QStringLiteral("%1,%2").arg(size.width() * 2 / 3).arg(size.height() - 90);
    focusWindow();
    click(composer);
    const QString draft = QStringLiteral("half a message kept over quitting");
    type(draft);
    // Quit at once: the quit saves what the pause after typing had not yet.
    ASSERT_NO_FATAL_FAILURE(quitProgram());
    const auto draftFiles = [&] {
        QStringList files;
        QDirIterator found(home.filePath(QStringLiteral(".local/share/Mirovanti/engine")), { QStringLiteral("draft.txt") },
            QDir::Files, QDirIterator::Subdirectories);
        while (found.hasNext())
            files << found.next();
        return files;
    };
    const QStringList kept = draftFiles();
    ASSERT_EQ(kept.size(), 1) << kept.join(u' ').toStdString();
    QFile file(kept[0]);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), draft);
    file.close();

    QFile::remove(home.filePath(QStringLiteral(".local/state/log/mirovanti/context.log")));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("drafts"); }, 20000));
    // Return sends what the composer holds: the draft, whole.
    focusWindow();
    click(composer);
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("transcript")) == QLatin1String(fakeReply); }, 30000))
        << "last transcript row: " << note(QStringLiteral("transcript")).toStdString();
    QFile engineLog(home.filePath(QStringLiteral("engine.log")));
    ASSERT_TRUE(engineLog.open(QIODevice::ReadOnly));
    EXPECT_TRUE(engineLog.readAll().contains(draft.toUtf8()));
    EXPECT_TRUE(draftFiles().isEmpty());
}

// Stop pressed while a command prints a line a second (claude's lines as the
// real one prints them around a stop): the turn ends with the muted note, not
// as a failure.
TEST_F(MainWindowEndToEnd, StopDuringACommandEndsTheTurnWithTheStoppedNote)
{
    seedProject(QStringLiteral("stopping"));
    skipEngineSetup();
    Json onUser = Json::parse(R"([
        {"stdout": "{\"type\":\"user\",\"message\":{\"role\":\"user\",\"content\":\"{content}\"}}"},
        {"stdout": {"type": "stream_event", "event": {"type": "message_start", "message": {"id": "msg_lines",
                    "type": "message", "role": "assistant", "content": []}}}},
        {"stdout": {"type": "stream_event", "event": {"type": "content_block_start", "index": 0,
                    "content_block": {"type": "text", "text": ""}}}},
        {"stdout": {"type": "stream_event", "event": {"type": "content_block_delta", "index": 0,
                    "delta": {"type": "text_delta", "text": "Printing the lines now."}}}},
        {"stdout": {"type": "assistant", "message": {"id": "msg_lines", "role": "assistant", "content": [
            {"type": "text", "text": "Printing the lines now."},
            {"type": "tool_use", "id": "toolu_lines", "name": "Bash", "input": {"command": "for i in $(seq 60); do echo line $i; sleep 1; done"}}]}}}
    ])");
    for (int second = 1; second <= 60; ++second) {
        onUser.push_back({ { "sleep", 1 } });
        onUser.push_back({ { "stdout", { { "type", "tool_progress" }, { "tool_use_id", "toolu_lines" },
                                           { "tool_name", "Bash" }, { "elapsed_time_seconds", second } } } });
    }
    const Json onInterrupt = Json::parse(R"([
        {"stdout": {"type": "user", "message": {"role": "user", "content": [{"type": "tool_result", "tool_use_id": "toolu_lines",
            "is_error": true, "content": "The user doesn't want to proceed with this tool use. STOP what you are doing and wait for the user to tell you how to proceed."}]}}},
        {"stdout": {"type": "user", "message": {"role": "user", "content": [{"type": "text", "text": "[Request interrupted by user for tool use]"}]}}},
        {"stdout": {"type": "result", "subtype": "error_during_execution", "is_error": true, "num_turns": 1}}
    ])");
    QFile scenario(home.filePath(QStringLiteral("scenario.json")));
    ASSERT_TRUE(scenario.open(QIODevice::WriteOnly | QIODevice::Truncate));
    scenario.write(QByteArray::fromStdString(Json { { "claude", { { "onUser", onUser }, { "onInterrupt", onInterrupt } } } }.dump()));
    scenario.close();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("stopping"); }, 20000));
    ASSERT_NO_FATAL_FAILURE(sendMessage(QStringLiteral("print lines")));
    ASSERT_TRUE(shows(QStringLiteral("transcriptShown"),
        [](const QString& shown) { return shown.contains(QLatin1String("Printing the lines now.")); }));
    ASSERT_TRUE(press(QStringLiteral("place.composer.send")));
    EXPECT_TRUE(shows(QStringLiteral("transcript"), [](const QString& last) { return last == QLatin1String("Stopped"); }));
    saveSettledWindowPicture(QStringLiteral("window-stopped-turn"));
}

// After a switch to another project the composer and the card pile under it
// stay where they were, so a click aimed at a card lands on it.
TEST_F(MainWindowEndToEnd, TheComposerKeepsItsPlaceAfterASwitchOfProjects)
{
    seedProject(QStringLiteral("first"));
    skipEngineSetup();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    // Each place is read once the pile under the composer is drawn inside the window as the display has
    // it: a layout made before the window's size came back from the display is soon made again.
    const auto pileInside = [&] {
        const QString tasks = note(QStringLiteral("place.card.tasks"));
        return tasks.contains(u',') && tasks.section(u',', 1, 1).toInt() < windowSize().height();
    };
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("first"); }, 20000));
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("place.composer.brain")).contains(u','); }, 20000));
    ASSERT_TRUE(test::waitUntil(pileInside, 20000)) << contextLog().toStdString();
    ASSERT_NO_FATAL_FAILURE(saveSettledWindowPicture(QStringLiteral("window-before-a-switch")));
    const QString before = note(QStringLiteral("place.composer.brain"));
    ASSERT_NO_FATAL_FAILURE(addProjectThroughTheCard(QStringLiteral("second")));
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("second"); }, 20000));
    ASSERT_TRUE(test::waitUntil(pileInside, 20000)) << contextLog().toStdString();
    ASSERT_NO_FATAL_FAILURE(saveSettledWindowPicture(QStringLiteral("window-after-a-switch")));
    EXPECT_EQ(note(QStringLiteral("place.composer.brain")), before);
}

// A turn a quit cut off keeps its partial reply, with a muted word that the
// quit ended it, also after the next start.
TEST_F(MainWindowEndToEnd, AReplyCutOffByQuittingSaysSoAfterTheRestart)
{
    seedProject(QStringLiteral("cutoff"));
    skipEngineSetup();
    QFile scenario(home.filePath(QStringLiteral("scenario.json")));
    ASSERT_TRUE(scenario.open(QIODevice::WriteOnly | QIODevice::Truncate));
    scenario.write(R"({"claude": {"onUser": [
        {"stdout": "{\"type\":\"user\",\"message\":{\"role\":\"user\",\"content\":\"{content}\"}}"},
        {"stdout": {"type": "stream_event", "event": {"type": "message_start", "message": {"id": "msg_cut",
                    "type": "message", "role": "assistant", "content": []}}}},
        {"stdout": {"type": "stream_event", "event": {"type": "content_block_start", "index": 0,
                    "content_block": {"type": "text", "text": ""}}}},
        {"stdout": {"type": "stream_event", "event": {"type": "content_block_delta", "index": 0,
                    "delta": {"type": "text_delta", "text": "The first half of a reply"}}}},
        {"sleep": 120}]}})");
    scenario.close();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("cutoff"); }, 20000));
    ASSERT_NO_FATAL_FAILURE(sendMessage(QStringLiteral("answer slowly")));
    ASSERT_TRUE(shows(QStringLiteral("transcriptShown"),
        [](const QString& shown) { return shown.contains(QLatin1String("The first half of a reply")); }));
    ASSERT_NO_FATAL_FAILURE(quitProgram());
    const QByteArray kept = archivedTranscripts();
    EXPECT_TRUE(kept.contains("The first half of a reply"));
    EXPECT_EQ(kept.count("Cut off by quitting"), 1);
    EXPECT_FALSE(kept.contains("\"Stopped\""));

    QFile::remove(home.filePath(QStringLiteral(".local/state/log/mirovanti/context.log")));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    EXPECT_TRUE(shows(QStringLiteral("transcriptShown"),
        [](const QString& shown) { return shown.contains(QLatin1String("The first half of a reply")); }));
    // The next quit finds nothing running and adds nothing.
    ASSERT_NO_FATAL_FAILURE(quitProgram());
    EXPECT_EQ(archivedTranscripts().count("Cut off by quitting"), 1);
}

// SIGTERM long before the window exists, as a desktop's logout or a service
// manager may send it: the quit sequence runs and the program ends cleanly.
TEST_F(MainWindowEndToEnd, ASigtermInTheFirstMomentsOfALaunchRunsTheQuitSequence)
{
    QElapsedTimer sinceExec;
    sinceExec.start();
    launchProgram();
    // The program has begun once it has its support folder, and 100 ms have passed: still far from its windows.
    const QString support = home.filePath(QStringLiteral(".local/share/Mirovanti"));
    ASSERT_TRUE(test::waitUntil([&] { return sinceExec.elapsed() >= 100 && QFileInfo(support).isDir(); }))
        << programErrors().toStdString();
    program->sendSignal(SIGTERM);
    ASSERT_TRUE(program->waitForFinished(30000)) << programErrors().toStdString();
    EXPECT_FALSE(program->exitStatus()->signaled) << programErrors().toStdString();
    EXPECT_EQ(program->exitStatus()->code, 0) << programErrors().toStdString();
    EXPECT_TRUE(programErrors().contains(QStringLiteral("Mirovanti: quitting: saving the projects")))
        << programErrors().toStdString();
}

// A first start as a new user meets it: engine set-up on a fresh home, a
// folder added through the New Project card, a conversation that a restart
// brings back and resumes, the Terminal tab, and both ways to quit.
TEST_F(MainWindowEndToEnd, AFirstStartSetsUpEnginesAddsAFolderAndResumesAfterARestart)
{
    const QString folder = home.filePath(QStringLiteral("work/existing-app"));
    ASSERT_TRUE(QDir().mkpath(folder));
    startProgram();

    // Engine set-up finds both engines where npm put them.
    QString setup;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            setup = note(QStringLiteral("engineSetup"));
            // agy is not installed.
            return setup.contains(QLatin1String("Claude: Installed")) && setup.contains(QLatin1String("Codex: Installed"))
                && setup.contains(QLatin1String("Antigravity (agy): Not installed"));
        },
        30000))
        << "engine set-up shows: " << setup.toStdString();
    // A click that came while the button was still settling, or off while the checks ran, left the set-up on
    // screen over the project added next; clicked until the set-up goes.
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("engineSetupContinue"),
                                [&] { return note(QStringLiteral("engineSetupSkip")) == QLatin1String("off"); }))
        << contextLog().toStdString();

    // The New Project card, "Open existing folder…", the folder typed into the chooser.
    focusWindow();
    keys(QStringLiteral("ctrl+n"));
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("sheet")) == QLatin1String("New Project"); }, 20000))
        << "the New Project card did not appear";
    ASSERT_TRUE(press(QStringLiteral("openExistingFolder")));
    // The chooser takes keys once it is up: the typed path, then Return
    // (a second Return when the first only closed the completion list).
    QString chooser;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            chooser = tool({ QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("project folders") })
                          .section(u'\n', 0, 0);
            return !chooser.isEmpty();
        },
        20000))
        << "the folder chooser did not appear";
    tool({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), chooser });
    type(folder);
    keys(QStringLiteral("Return"));
    if (!test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("existing-app"); }, 5000))
        keys(QStringLiteral("Return"));
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("existing-app"); }, 20000))
        << "the folder was not added; notes:\n" << contextLog().toStdString();

    ASSERT_NO_FATAL_FAILURE(sendMessage(QStringLiteral("hello from the keyboard")));
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("transcript")) == QLatin1String(fakeReply); }, 30000))
        << "last transcript row: " << note(QStringLiteral("transcript")).toStdString() << "; notes:\n"
        << contextLog().toStdString();
    QString sessionID;
    for (const QStringList& argv : engineStarts("claude"))
        if (const qsizetype at = argv.indexOf(QStringLiteral("--session-id")); at >= 0 && at + 1 < argv.size())
            sessionID = argv[at + 1];
    ASSERT_FALSE(sessionID.isEmpty()) << "the first turn named no session";

    // Quit from the menu's shortcut; Return takes the alert's default, "Quit".
    focusWindow();
    keys(QStringLiteral("ctrl+q"));
    ASSERT_TRUE(
        test::waitUntil([&] { return note(QStringLiteral("alert")) == QLatin1String("Quit Mirovanti?"); }, 20000))
        << "the quit alert did not appear";
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(program->waitForFinished(30000)) << "the program did not quit";
    EXPECT_EQ(program->exitStatus()->code, 0);
    EXPECT_TRUE(storedProjects().contains("\"existing-app\""));
    // The conversation is kept in the project's session archive.
    const QByteArray transcripts = archivedTranscripts();
    EXPECT_TRUE(transcripts.contains("hello from the keyboard"));
    EXPECT_TRUE(transcripts.contains(fakeReply));

    // Started again: the conversation is back on screen, asked for once per engine and account.
    QFile::remove(home.filePath(QStringLiteral(".local/state/log/mirovanti/context.log")));
    const int claudeStatusBefore = engineRuns("claude", { QStringLiteral("auth"), QStringLiteral("status") });
    const int codexStatusBefore = engineRuns("codex", { QStringLiteral("login"), QStringLiteral("status") });
    const int probesBefore = loginShellProbes();
    startProgram();
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("existing-app"); }, 20000));
    QString shown;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            shown = note(QStringLiteral("transcriptShown"));
            return shown.contains(QLatin1String("hello from the keyboard")) && shown.contains(QLatin1String(fakeReply));
        },
        30000))
        << "the transcript shows: " << shown.toStdString();
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return engineRuns("claude", { QStringLiteral("auth"), QStringLiteral("status") }) > claudeStatusBefore
                && engineRuns("codex", { QStringLiteral("login"), QStringLiteral("status") }) > codexStatusBefore
                && loginShellProbes() > probesBefore;
        },
        // Only a guard: with every core busy the launch asks late.
        120000))
        << "the launch never asked the engines and the login shell: claude "
        << engineRuns("claude", { QStringLiteral("auth"), QStringLiteral("status") }) - claudeStatusBefore << ", codex "
        << engineRuns("codex", { QStringLiteral("login"), QStringLiteral("status") }) - codexStatusBefore
        << ", login shell " << loginShellProbes() - probesBefore;

    // The second message resumes the same engine session.
    ASSERT_NO_FATAL_FAILURE(sendMessage(QStringLiteral("and once more")));
    ASSERT_TRUE(test::waitUntil(
        [&] {
            for (const QStringList& argv : engineStarts("claude"))
                if (const qsizetype at = argv.indexOf(QStringLiteral("--resume")); at >= 0 && at + 1 < argv.size())
                    return argv[at + 1] == sessionID;
            return false;
        },
        30000))
        << "no start resumed session " << sessionID.toStdString();
    ASSERT_TRUE(test::waitUntil(
        [&] { return note(QStringLiteral("transcriptShown")).contains(QLatin1String("and once more")); }, 30000));

    // The Terminal tab runs the engine the set-up found (the project's terminals
    // start with it): Claude Code itself, not the stream the conversation reads.
    ASSERT_TRUE(press(QStringLiteral("workTab.Terminal")));
    ASSERT_TRUE(test::waitUntil(
        [&] {
            for (const QStringList& argv : engineStarts("claude"))
                if (!argv.contains(QStringLiteral("-p")) && argv.contains(QStringLiteral("--append-system-prompt-file")))
                    return true;
            return false;
        },
        30000))
        << "the Terminal tab's Claude did not start; notes:\n" << contextLog().toStdString();
    EXPECT_FALSE(note(QStringLiteral("terminal")).contains(QLatin1String("command not found")));
    // A shell tab from the header's "+" (Claude Code, Claude Code · Planning, Shell) takes a typed line.
    ASSERT_TRUE(press(QStringLiteral("newSession")));
    // Keys sent before the menu holds the keyboard go to the terminal.
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("new session menu")) == QLatin1String("shown"); }, 20000))
        << contextLog().toStdString();
    keys(QStringLiteral("Down"));
    keys(QStringLiteral("Down"));
    keys(QStringLiteral("Down"));
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("sessionTabs")).contains(QLatin1String("shell")); }, 20000))
        << contextLog().toStdString();
    type(QStringLiteral("echo o''k"));
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(test::waitUntil(
        [&] { return note(QStringLiteral("terminal")).split(u'\n').contains(QStringLiteral("ok")); }, 30000))
        << "the shell shows: " << note(QStringLiteral("terminal")).toStdString() << "\nnotes:\n"
        << contextLog().toStdString();
    // Counted once the launch has settled: one status run per engine and account, one login shell.
    EXPECT_EQ(engineRuns("claude", { QStringLiteral("auth"), QStringLiteral("status") }) - claudeStatusBefore, 1);
    EXPECT_EQ(engineRuns("codex", { QStringLiteral("login"), QStringLiteral("status") }) - codexStatusBefore, 1);
    EXPECT_EQ(loginShellProbes() - probesBefore, 1);

    // SIGTERM right after adding a project: the program ends at once, cleanly, with the project kept. The
    // shell has the keys, and Ctrl+N is its own: the window's New Project is Ctrl+Shift+N there.
    ASSERT_NO_FATAL_FAILURE(addProjectThroughTheCard(QStringLiteral("second"), QStringLiteral("ctrl+shift+n")));
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("second"); }, 20000))
        << contextLog().toStdString();
    program->sendSignal(SIGTERM);
    ASSERT_TRUE(program->waitForFinished(30000));
    EXPECT_EQ(program->exitStatus()->code, 0) << programErrors().toStdString();
    EXPECT_FALSE(program->exitStatus()->signaled) << programErrors().toStdString();
    EXPECT_TRUE(storedProjects().contains("\"second\""));
}

TEST_F(MainWindowEndToEnd, TheTerminalCardOpensAShellBesideTheChatThatTheWorkspaceTabsShowToo)
{
    ASSERT_NO_FATAL_FAILURE(openAShellInTheTerminalCard());
    ASSERT_TRUE(test::waitUntil([&] { return storedProjects().contains("\"shell\""); }, 20000));

    // Typed into the card's terminal, and read from its screen: the typed line shows the sum, the answer
    // stands on a line of its own.
    type(QStringLiteral("echo $((6*7))"));
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(test::waitUntil(
        [&] { return note(QStringLiteral("terminal")).split(u'\n').contains(QStringLiteral("42")); }, 20000))
        << "the terminal shows: " << note(QStringLiteral("terminal")).toStdString() << "\nnotes:\n"
        << contextLog().toStdString();

    EXPECT_TRUE(clickPlaceUntil(QStringLiteral("place.workTab.Terminal"),
                                [&] { return note(QStringLiteral("sessionTabs")) == QLatin1String("[shell]"); }))
        << contextLog().toStdString();
}


TEST_F(MainWindowEndToEnd, TheThreadPanelsOpenFromTheirCardsAndASideThreadAnswersInItsChat)
{
    skipEngineSetup();
    startProgram();
    ASSERT_NO_FATAL_FAILURE(addProjectThroughTheCard(QStringLiteral("demo")));
    // Only a guard: with every core busy the new project's folder and repository take long.
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("demo"); }, 60000))
        << contextLog().toStdString();

    // A window wide enough for the left column with both panels open beside the conversation.
    ASSERT_TRUE(widenForTheLeftColumn(QStringLiteral("Threads")));

    // The orchestrator's card in the left column opens its real panel.
    ASSERT_TRUE(clickCardUntil(QStringLiteral("Orchestrator"),
        [&] { return note(QStringLiteral("panel Orchestrator")) == QLatin1String("shown"); }));

    // Then the side threads' card.
    ASSERT_TRUE(clickCardUntil(
        QStringLiteral("Threads"), [&] { return note(QStringLiteral("panel Threads")) == QLatin1String("shown"); }));
    // Both stay open; the columns are made anew for the second panel, so the first one's note settles after.
    EXPECT_TRUE(test::waitUntil(
        [&] { return note(QStringLiteral("panel Orchestrator")) == QLatin1String("shown"); }, 20000))
        << "both stay open; notes:\n" << contextLog().toStdString();

    // "+", the first entry, a message and Return: the fake engine's reply shows in the panel's chat.
    ASSERT_TRUE(clickDrawnUntil(QStringLiteral("new thread button"),
        [&] { return note(QStringLiteral("new thread menu")) == QLatin1String("shown"); }));
    keys(QStringLiteral("Down"));
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("thread chat")) == QLatin1String("open"); }, 20000))
        << contextLog().toStdString();
    type(QStringLiteral("a question on the side"));
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("thread chat")) == QLatin1String(fakeReply); }, 30000))
        << contextLog().toStdString();
    QFile engineLog(home.filePath(QStringLiteral("engine.log")));
    ASSERT_TRUE(engineLog.open(QIODevice::ReadOnly));
    EXPECT_TRUE(engineLog.readAll().contains("a question on the side"));

    // The window with the panels open, as a picture.
    saveWindowPicture(QStringLiteral("end-to-end-thread-panels"));
}

// The agents card: in the strip at the window's first size, its library in the sheet; in the left column once
// the window is wide, its library in the column. Each time the library's list shows the project's agents.
TEST_F(MainWindowEndToEnd, TheAgentsCardOpensTheLibrarysListInTheStripAndInTheColumn)
{
    seedProject(QStringLiteral("crew"));
    const QString agents = home.filePath(QStringLiteral("Developer/crew/.mirovanti/agents"));
    ASSERT_TRUE(QDir().mkpath(agents));
    for (const char* name : {"Reviewer", "Tester"}) {
        QFile file(agents + u'/' + QString::fromLatin1(name).toLower() + QStringLiteral(".md"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("---\nname: ") + name + "\ndescription: Reads the diff\nrole: claude/sonnet\n---\n\nRead.\n");
    }
    skipEngineSetup();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("crew"); }, 20000))
        << contextLog().toStdString();
    const auto listShown = [&] {
        return note(QStringLiteral("panel Agents")) == QLatin1String("shown")
            && note(QStringLiteral("agentList")) == QLatin1String("Reviewer, Tester");
    };

    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("sessionPane")) == QLatin1String("strips"); }, 20000))
        << contextLog().toStdString();
    ASSERT_TRUE(clickCardUntil(QStringLiteral("Agents"), listShown));
    saveWindowPicture(QStringLiteral("end-to-end-agent-library-sheet"));
    focusWindow();
    keys(QStringLiteral("Escape"));
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("panel Agents")) == QLatin1String("hidden"); }, 20000))
        << contextLog().toStdString();

    ASSERT_TRUE(widenForTheLeftColumn(QStringLiteral("Agents")));
    ASSERT_TRUE(clickCardUntil(QStringLiteral("Agents"), listShown));
    EXPECT_TRUE(test::waitUntil([&] { return note(QStringLiteral("sessionPane")) == QLatin1String("columns"); }, 20000))
        << "in the column, not a sheet";
    saveWindowPicture(QStringLiteral("end-to-end-agent-library-column"));
}

// At the window's first size the threads card opens its panel in the compact sheet; a new thread's chat there
// takes the keys, and one Escape closes the sheet.
TEST_F(MainWindowEndToEnd, EscapeClosesTheCompactSheetsThreadChat)
{
    ASSERT_FALSE(startDesktopKeyring().isEmpty());
    seedProject(QStringLiteral("aside"));
    skipEngineSetup();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("sessionPane")) == QLatin1String("strips"); }, 20000))
        << contextLog().toStdString();
    ASSERT_TRUE(clickCardUntil(
        QStringLiteral("Threads"), [&] { return note(QStringLiteral("panel Threads")) == QLatin1String("shown"); }));
    ASSERT_TRUE(clickDrawnUntil(QStringLiteral("new thread button"),
        [&] { return note(QStringLiteral("new thread menu")) == QLatin1String("shown"); }));
    keys(QStringLiteral("Down"));
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("thread chat")) == QLatin1String("open"); }, 20000))
        << contextLog().toStdString();
    saveWindowPicture(QStringLiteral("end-to-end-compact-thread-chat"));
    keys(QStringLiteral("Escape"));
    EXPECT_TRUE(test::waitUntil([&] { return note(QStringLiteral("panel Threads")) == QLatin1String("hidden"); }, 20000))
        << "one Escape; notes:\n" << contextLog().toStdString();
}

TEST_F(MainWindowEndToEnd, TheTasksViewAddsATaskThatTheTasksCardBesideTheChatLists)
{
    ASSERT_FALSE(startDesktopKeyring().isEmpty());
    seedProject(QStringLiteral("board"));
    skipEngineSetup();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("board"); }, 20000))
        << contextLog().toStdString();

    // The View menu's Tasks (Ctrl+Shift+K): the pane's start screen.
    focusWindow();
    keys(QStringLiteral("ctrl+shift+k"));
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("tasksPane")) == QLatin1String("No plan yet"); },
                                20000))
        << contextLog().toStdString();

    // The header's "New task": a row.
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.tasks.newTask"), [&] {
        return note(QStringLiteral("tasksPane")) == QLatin1String("list: New task");
    })) << contextLog().toStdString();
    ASSERT_TRUE(test::waitUntil(
        [&] { return QDir(home.filePath(QStringLiteral("Developer/board/.mirovanti/tasks"))).count() > 2; }, 20000))
        << "the board was saved";

    // Back to the conversation; its Tasks card lists the task.
    focusWindow();
    keys(QStringLiteral("ctrl+shift+k"));
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.card.tasks"), [&] {
        return note(QStringLiteral("tasksCard")) == QLatin1String("list: New task");
    })) << contextLog().toStdString();
}

// A project is often a cloned repository: its board's header may be a FIFO
// that nothing writes. The window still comes, and the Tasks view says the
// board cannot be read.
TEST_F(MainWindowEndToEnd, ABoardWhoseHeaderIsAFifoShowsTheWindowAndSaysSo)
{
    ASSERT_FALSE(startDesktopKeyring().isEmpty());
    const Project project = seedProject(QStringLiteral("piped"));
    const QString header = project.path + QStringLiteral("/.mirovanti/tasks/plan.json");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(header).path()));
    ASSERT_EQ(mkfifo(QFile::encodeName(header).constData(), 0600), 0);
    skipEngineSetup();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("piped"); }, 20000))
        << contextLog().toStdString();
    focusWindow();
    keys(QStringLiteral("ctrl+shift+k"));
    ASSERT_TRUE(test::waitUntil(
        [&] { return note(QStringLiteral("tasksPane banner")) == header + QStringLiteral(" is not a regular file."); },
        20000))
        << contextLog().toStdString();
    saveWindowPicture(QStringLiteral("end-to-end-board-fifo"));
}

TEST_F(MainWindowEndToEnd, ProjectSettingsOpenOverTheWindowFromTheMenuShortcutAndCloseWithEscape)
{
    seedProject(QStringLiteral("shop"));
    skipEngineSetup();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("shop"); }, 20000))
        << contextLog().toStdString();

    // File > Project Settings… (Ctrl+Alt+,): the panel with its sidebar, at General.
    focusWindow();
    keys(QStringLiteral("ctrl+alt+comma"));
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("projectSettings")) == QLatin1String("General"); },
                                20000))
        << contextLog().toStdString();
    EXPECT_TRUE(test::waitUntil(
        [&] { return note(QStringLiteral("projectSettingsGeneral")) == QStringLiteral("shop · Local"); }, 20000))
        << contextLog().toStdString();

    // The sidebar's MCP row.
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.projectSettings.MCP"),
                                [&] { return note(QStringLiteral("projectSettings")) == QLatin1String("MCP"); }))
        << contextLog().toStdString();

    focusWindow();
    keys(QStringLiteral("Escape"));
    EXPECT_TRUE(test::waitUntil([&] { return note(QStringLiteral("projectSettings")) == QLatin1String("none"); },
                                20000))
        << contextLog().toStdString();
}

// The CLIs page is reached from the settings' sidebar and adds a catalog tool with real keys and clicks;
// pictured in the light appearance and, after a restart, in the dark one.
TEST_F(MainWindowEndToEnd, TheCLIsPageAddsACatalogToolFromItsSearch)
{
    seedProject(QStringLiteral("shop"));
    skipEngineSetup();
    for (const char* appearance : {"light", "dark"}) {
        SCOPED_TRACE(appearance);
        const bool dark = QLatin1String(appearance) == QLatin1String("dark");
        if (dark) {
            program->sendSignal(SIGKILL);
            ASSERT_TRUE(program->waitForFinished(20000));
            program.reset();
            ASSERT_NO_FATAL_FAILURE(setDefault("appAppearance", "dark"));
            QFile::remove(home.filePath(QStringLiteral(".local/state/log/mirovanti/context.log")));
        }
        ASSERT_NO_FATAL_FAILURE(startProgram());
        ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("shop"); }, 60000))
            << contextLog().toStdString();
        focusWindow();
        keys(QStringLiteral("ctrl+alt+comma"));
        ASSERT_TRUE(test::waitUntil(
            [&] { return note(QStringLiteral("projectSettings")) == QLatin1String("General"); }, 20000))
            << contextLog().toStdString();
        ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.projectSettings.CLIs"),
                                    [&] { return note(QStringLiteral("projectSettings")) == QLatin1String("CLIs"); }))
            << contextLog().toStdString();
        if (!dark) {
            ASSERT_TRUE(test::waitUntil(
                [&] { return note(QStringLiteral("cliPane")) == QLatin1String("No CLIs for this project yet"); },
                20000))
                << contextLog().toStdString();
            ASSERT_FALSE(clickPlace(QStringLiteral("place.projectSettings.cliSearch")).isEmpty());
            type(QStringLiteral("github"));
            ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.projectSettings.cli.gh"),
                                        [&] { return note(QStringLiteral("cliPane")) == QLatin1String("list: gh"); }))
                << contextLog().toStdString();
            EXPECT_TRUE(test::waitUntil([&] { return storedProjects().contains("\"gh\""); }, 20000));
        } else {
            ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("cliPane")) == QLatin1String("list: gh"); },
                                        20000))
                << contextLog().toStdString();
            // A search narrows the grid; the picture follows what it shows.
            ASSERT_TRUE(typeIntoPlaceUntil(QStringLiteral("place.projectSettings.cliSearch"), QStringLiteral("git"), [&] {
                const QString shown = note(QStringLiteral("cliCatalog"));
                return shown.contains(QLatin1String("glab")) && !shown.contains(QLatin1String("vercel"));
            })) << contextLog().toStdString();
        }
        ASSERT_NO_FATAL_FAILURE(saveWindowPicture(QStringLiteral("end-to-end-project-clis-") + QLatin1String(appearance)));
    }
}

// A signed-out Claude account signs in from its pill: the pill, then "Sign in to …", with real
// clicks, bring the Claude sign-in sheet (its link already known), not a terminal tab; Escape
// closes it and stops the CLI. Once in the light appearance and once in the dark one, pictured.
// The General page renames the project with real keys; the name is kept after quitting.
TEST_F(MainWindowEndToEnd, TheGeneralPageRenamesTheProjectAndTheNameSurvivesQuitting)
{
    seedProject(QStringLiteral("shop"));
    skipEngineSetup();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("shop"); }, 20000))
        << contextLog().toStdString();
    focusWindow();
    keys(QStringLiteral("ctrl+alt+comma"));
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("projectSettings")) == QLatin1String("General"); },
                                20000))
        << contextLog().toStdString();
    EXPECT_TRUE(test::waitUntil(
        [&] { return note(QStringLiteral("projectSettingsGeneral")) == QStringLiteral("shop · Local"); }, 20000))
        << contextLog().toStdString();

    ASSERT_FALSE(clickPlace(QStringLiteral("place.projectSettings.name")).isEmpty());
    keys(QStringLiteral("ctrl+a"));
    type(QStringLiteral("storefront"));
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(test::waitUntil([&] { return storedProjects().contains("\"storefront\""); }, 20000))
        << contextLog().toStdString();

    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.projectSettings.Engines"),
                                [&] { return note(QStringLiteral("projectSettings")) == QLatin1String("Engines"); }))
        << contextLog().toStdString();

    focusWindow();
    keys(QStringLiteral("ctrl+q"));
    ASSERT_TRUE(
        test::waitUntil([&] { return note(QStringLiteral("alert")) == QLatin1String("Quit Mirovanti?"); }, 20000))
        << "the quit alert did not appear";
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(program->waitForFinished(30000)) << "the program did not quit";
    EXPECT_TRUE(storedProjects().contains("\"storefront\""));
    EXPECT_FALSE(storedProjects().contains("\"shop\""));
}

TEST_F(MainWindowEndToEnd, TheClaudePillsSignInOpensTheSignInSheetAndEscapeStopsTheCLI)
{
    seedProject(QStringLiteral("signin"));
    skipEngineSetup();
    QFile scenario(home.filePath(QStringLiteral("scenario.json")));
    ASSERT_TRUE(scenario.open(QIODevice::WriteOnly | QIODevice::Truncate));
    scenario.write(R"({"claude": {"commands": {
        "auth status": [{"stdout": "{\"loggedIn\": false}"}, {"exit": 1}],
        "auth login --claudeai": [{"stdout": "Opening browser to sign in…"},
                                  {"stdout": "https://claude.ai/oauth/authorize?code=true&client_id=e2e"},
                                  {"raw": "Paste code here if prompted > "}, {"wait": true}]}}})");
    scenario.close();
    const auto loginStarts = [&] {
        std::vector<qint32> pids;
        QFile log(home.filePath(QStringLiteral("engine.log")));
        if (log.open(QIODevice::ReadOnly))
            for (const QByteArray& line : log.readAll().split('\n')) {
                const Json entry = Json::parse(line.toStdString(), nullptr, false);
                if (entry.is_object() && entry.value("event", "") == "start"
                    && entry.value("argv", Json::array()) == Json::parse(R"(["auth", "login", "--claudeai"])"))
                    pids.push_back(entry.value("pid", 0));
            }
        return pids;
    };

    for (const char* appearance : {"light", "dark"}) {
        SCOPED_TRACE(appearance);
        if (QLatin1String(appearance) == QLatin1String("dark")) {
            program->sendSignal(SIGKILL);
            ASSERT_TRUE(program->waitForFinished(20000));
            program.reset();
            ASSERT_NO_FATAL_FAILURE(setDefault("appAppearance", "dark"));
            QFile::remove(home.filePath(QStringLiteral(".local/state/log/mirovanti/context.log")));
        }
        const size_t before = loginStarts().size();
        ASSERT_NO_FATAL_FAILURE(startProgram());
        ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("signin"); }, 60000))
            << contextLog().toStdString();

        // The pill opens its popover, whose sign-in action is offered for the signed-out account.
        focusWindow();
        ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.accountPill.claude"),
                                    [&] { return note(QStringLiteral("screen.signInAction")).contains(u','); }))
            << contextLog().toStdString();
        const QString action = note(QStringLiteral("screen.signInAction"));
        tool({QStringLiteral("mousemove"), action.section(u',', 0, 0), action.section(u',', 1, 1), QStringLiteral("click"),
              QStringLiteral("1")});
        ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("sheet")).startsWith(QLatin1String("Sign in to ")); }, 20000))
            << contextLog().toStdString();
        // The link arrived: the page can be opened.
        ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("signInOpenPage")).contains(u','); }, 20000))
            << contextLog().toStdString();
        ASSERT_EQ(loginStarts().size(), before + 1);
        const qint32 cli = loginStarts().back();
        EXPECT_FALSE(note(QStringLiteral("sessionTabs")).contains(QLatin1String("claude")));
        EXPECT_FALSE(storedProjects().contains("auth login")) << "no terminal session signs in";

        // The sheet is a card over the dimmed window, not a window of its own.
        EXPECT_TRUE(tool({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^Sign in to ")}).trimmed().isEmpty());
        saveWindowPicture(QStringLiteral("end-to-end-claude-sign-in-") + QLatin1String(appearance));

        // Escape closes the sheet and stops the CLI.
        keys(QStringLiteral("Escape"));
        ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("sheet")) == QLatin1String("none"); }, 20000))
            << contextLog().toStdString();
        EXPECT_TRUE(test::waitUntil([&] { return test::processGone(cli); }, 20000));
    }
}

// Quitting answers Ctrl+Q with a terminal focused, and so after the application menu opened and was left with
// Escape, which gives the keyboard back to the terminal.
TEST_F(MainWindowEndToEnd, CtrlQAsksToQuitFromATerminalAlsoAfterTheApplicationMenuWasOpenedAndLeft)
{
    ASSERT_NO_FATAL_FAILURE(openAShellInTheTerminalCard());
    const auto typedReaches = [&](const QString& word) {
        type(QStringLiteral("echo ") + word);
        keys(QStringLiteral("Return"));
        return test::waitUntil([&] { return note(QStringLiteral("terminal")).split(u'\n').contains(word); }, 20000);
    };
    ASSERT_TRUE(typedReaches(QStringLiteral("FOCUSED")))
        << "the terminal shows: " << note(QStringLiteral("terminal")).toStdString();

    const auto quitIsAsked = [&] {
        keys(QStringLiteral("ctrl+q"));
        return test::waitUntil(
            [&] { return note(QStringLiteral("alert")) == QLatin1String("Quit Mirovanti?"); }, 20000);
    };
    ASSERT_TRUE(quitIsAsked()) << "Ctrl+Q in the terminal; notes:\n" << contextLog().toStdString();
    keys(QStringLiteral("Escape"));
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("alert")) == QLatin1String("none"); }, 20000));
    ASSERT_TRUE(typedReaches(QStringLiteral("STILL-HERE"))) << "the keyboard went back to the terminal";

    // The application menu is the first of the menu bar, at the window's top left.
    click(QStringLiteral("30,10"));
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("menu")) == QLatin1String("Mirovanti"); }, 20000))
        << contextLog().toStdString();
    keys(QStringLiteral("Escape"));
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("menu")) == QLatin1String("none"); }, 20000));
    EXPECT_TRUE(typedReaches(QStringLiteral("AFTER-MENU")))
        << "the terminal has the keyboard again; it shows: " << note(QStringLiteral("terminal")).toStdString()
        << "\nnotes:\n"
        << contextLog().toStdString();
    ASSERT_TRUE(quitIsAsked()) << "Ctrl+Q after the menu; notes:\n" << contextLog().toStdString();
    keys(QStringLiteral("Return"));
    EXPECT_TRUE(program->waitForFinished(30000)) << "the program did not quit";
    program.reset();
}
