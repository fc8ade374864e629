/*
 * Exercises the card that shows a project's terminal sessions beside a conversation, with programs
 * that really run behind it. The project store holds the sessions and the selection, the terminal
 * registry holds a controller for each live session, and the card follows both, showing a list, a
 * terminal or an ended session's header. Tests act on the header, the menu or the store and then
 * compare all three, often waiting, because programs start, print and end in their own time. One
 * test runs the side card's frame by itself, and the last one takes a shell over a local SSH
 * server.
 */
#include "tests/app/Workspace/WorkspaceFixture.h"

#include "app/Host/HostRegistry.h"
#include "app/Host/SSHConnection.h"
#include "app/Terminal/TerminalContainerView.h"
#include "app/Views/TerminalCard/ExitedBanner.h"
#include "app/Views/TerminalCard/CommandPromptSheet.h"
#include "app/Views/TerminalCard/HarnessTerminalPanel.h"
#include "app/Views/TerminalCard/SideCardFrame.h"
#include "app/Views/TerminalCard/TerminalHostView.h"
#include "app/Views/Workspace/TerminalArea.h"
#include "app/Widgets/SymbolButton.h"
#include "core/Host/LocalHost.h"
#include "tests/support/LocalSSHServer.h"
#include "tests/support/WidgetPicture.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <csignal>

using namespace mirovanti;
using test::waitUntil;

namespace {

// Keeps one card at a time, on top of the base fixture's store and terminals.
class TerminalCard : public test::WorkspaceFixture {
protected:
    void TearDown() override
    {
        // The card refers to the store and the terminals and its fold callback captures this
        // fixture, so it is destroyed before the base fixture takes those down.
        card.reset();
        test::WorkspaceFixture::TearDown();
    }

    HarnessTerminalPanel& showCard(int width = 340, int height = 420)
    {
        // As the app has it: closing a session ends its terminal.
        terminals.follow(store);
        // The card doesn't own what it is given, so store, terminals and settings must outlive it.
        // Calling this again replaces the card and ends references to the earlier one.
        card = std::make_unique<HarnessTerminalPanel>(store, terminals, AppSettings::shared(), current(),
                                                      [this] { ++folds; });
        card->resize(width, height);
        card->show();
        return *card;
    }

    // The visible labels of the card, header and body.
    QStringList texts() const
    {
        // Widgets added to a shown layout show on the next turn.
        QCoreApplication::processEvents();
        // Collects labels first and button texts after them, so the list isn't in screen order;
        // callers ask whether it contains a text and don't compare positions.
        QStringList shown;
        for (const QLabel* label : card->findChildren<QLabel*>())
            if (label->isVisibleTo(card.get()) && !label->text().isEmpty())
                shown << label->text();
        for (const QPushButton* button : card->findChildren<QPushButton*>())
            if (button->isVisibleTo(card.get()))
                shown << button->text();
        return shown;
    }

    // The header's buttons by their help text.
    QAbstractButton* headerButton(const QString& help) const
    {
        // Waits for the button to appear, as the header is rebuilt some time after a change, and
        // returns null if it never does. To check that a button is absent use shownHeaderButton,
        // which answers at once instead of waiting out the limit.
        QAbstractButton* found = nullptr;
        waitUntil([&] { return (found = shownHeaderButton(help)) != nullptr; });
        return found;
    }

    QAbstractButton* shownHeaderButton(const QString& help) const
    {
        // A button marked "gone" is skipped even while it is still a visible child, so a click
        // can't land on one that is on its way out.
        for (auto* button : card->frame()->headerWidget()->findChildren<QAbstractButton*>())
            if (button->toolTip() == help && !button->property("gone").toBool() && button->isVisibleTo(card.get()))
                return button;
        return nullptr;
    }

    // The host view can be missing or merely hidden, so both are checked. Being visible to the
    // card doesn't require the card itself to be on screen.
    bool showsTerminal() const { return card->hostView() && card->hostView()->isVisibleTo(card.get()); }

    // A command that hex-dumps every byte it is given, one per line, after printing its pid.
    QString hexDumper()
    {
        // Raw mode without echo passes control bytes to the program untouched and keeps them from
        // being printed by the terminal. exec keeps the shell's process id, so the pid printed is
        // also that of od. With -v repeated bytes are printed in full, and with -w1 each one gets
        // its own line as soon as it arrives.
        const QString path = dir.filePath(QStringLiteral("hexdump"));
        QFile script(path);
        script.open(QIODevice::WriteOnly);
        script.write("#!/bin/sh\nstty raw -echo\necho \"pid $$\"\nexec od -An -tx1 -v -w1\n");
        script.close();
        // The file is started as a command, so it needs the execute permission as well as its
        // first line.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    // Returns every pid line still in the terminal's text, oldest first. One entry means one
    // program has started since the text was last emptied.
    static QStringList pids(TerminalController* controller)
    {
        QStringList found;
        const QRegularExpression line(QStringLiteral("pid (\\d+)"));
        for (auto match = line.globalMatch(controller->termView()->text()); match.hasNext();)
            found << match.next().captured(1);
        return found;
    }

    // Signal 0 delivers nothing and just asks whether the process exists. A process that has ended
    // but hasn't been reaped still counts, so callers wait for false. Pass digits taken from
    // pids(): other text becomes 0, which means the caller's own process group.
    static bool alive(const QString& pid) { return ::kill(pid.toInt(), 0) == 0; }

    std::unique_ptr<HarnessTerminalPanel> card;
    // Counts calls of the fold callback, so a test can tell one call from two.
    int folds = 0;
};

TEST_F(TerminalCard, AnEmptyProjectOpensAShellThatIsLiveAtOnceAndSaved)
{
    makeProject({});
    showCard();
    EXPECT_TRUE(texts().contains(QStringLiteral("Terminal")));
    EXPECT_TRUE(texts().contains(QStringLiteral("No terminal here yet")));
    test::saveWidgetPictures(*card, QStringLiteral("terminal-card-empty"));

    QPushButton* openShell = nullptr;
    // The empty card offers the shell through a plain button in its body, found here by its label.
    for (QPushButton* button : card->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Open a shell"))
            openShell = button;
    ASSERT_NE(openShell, nullptr);
    QTest::mouseClick(openShell, Qt::LeftButton);

    // No wait here: the session is added, selected and opened within the click, and its controller
    // exists by then. Only the terminal's appearance on the card takes longer.
    ASSERT_EQ(current().sessions.size(), 1u);
    const SessionSpec shell = current().sessions[0];
    EXPECT_EQ(shell.title, QStringLiteral("shell"));
    EXPECT_EQ(shell.kind, SessionSpec::Kind::shell());
    EXPECT_EQ(store.selectedSessionID(current()), shell.id);
    EXPECT_EQ(card->openSession(), shell.id);
    ASSERT_NE(terminals.existingController(shell.id), nullptr);
    ASSERT_TRUE(waitUntil([&] { return showsTerminal(); }));
    // The card hosts the controller's own view, the same widget object, not a second view of the
    // session.
    EXPECT_EQ(card->hostView()->container()->hosted(), terminals.existingController(shell.id)->termView());
    EXPECT_NE(headerButton(QStringLiteral("Restart session (Ctrl+R)")), nullptr);
    EXPECT_NE(headerButton(QStringLiteral("Clear screen (Ctrl+K)")), nullptr);
    EXPECT_TRUE(texts().contains(QStringLiteral("shell")));

    // The debounced save writes it.
    ASSERT_TRUE(waitUntil([&] {
        // The file is opened anew on each try, since it may not exist yet or may still hold the
        // state from before the save.
        QFile file(dir.filePath(QStringLiteral("projects.json")));
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("\"shell\"");
    }));

    QTest::mouseClick(headerButton(QStringLiteral("Fold away")), Qt::LeftButton);
    EXPECT_EQ(folds, 1);
}

TEST_F(TerminalCard, TheMenuAddsShellsClaudePlanningAndCommandsLastAndSelected)
{
    // A grid of four panes: up to four sessions, a new one stays last.
    makeProject({}, PaneLayout::grid);
    showCard();
    QStringList items;
    for (QAction* action : card->newSessionMenu()->actions())
        items << action->text();
    // The order matters beyond looks, because the cases below trigger the actions by index: 0 is a
    // shell, 1 and 2 are the two Claude sessions and 3 asks for a command.
    EXPECT_EQ(items, (QStringList {"Shell", "Claude Code", "Claude Code · Planning", "Run Command…"}));
    ASSERT_NE(headerButton(QStringLiteral("New terminal session")), nullptr);

    // One menu choice and the session it must add. Planning is a role on a session of the Claude
    // kind, not a kind of its own.
    struct Case {
        int item;
        QString title;
        SessionSpec::Kind kind;
        std::optional<SessionRole> role;
    };
    // The cases run in sequence on one project, so titles depend on what came before: the first
    // shell is "shell" and the next, finding that name taken, is "shell 2". The four sessions just
    // fill the grid, so sessions.back() is the new one each time.
    for (const Case& step : {Case {0, "shell", SessionSpec::Kind::shell(), std::nullopt},
                             Case {0, "shell 2", SessionSpec::Kind::shell(), std::nullopt},
                             Case {1, "claude", SessionSpec::Kind::claude(), std::nullopt},
                             Case {2, "plan", SessionSpec::Kind::claude(), SessionRole::planning}}) {
        card->newSessionMenu()->actions()[step.item]->trigger();
        const SessionSpec added = current().sessions.back();
        EXPECT_EQ(added.title, step.title);
        EXPECT_EQ(added.kind, step.kind);
        EXPECT_EQ(added.role, step.role);
        EXPECT_EQ(store.selectedSessionID(current()), added.id) << step.title.toStdString();
        EXPECT_EQ(card->openSession(), added.id);
        EXPECT_NE(terminals.existingController(added.id), nullptr);
    }

    // A cancelled prompt keeps its text for the next time.
    card->newSessionMenu()->actions()[3]->trigger();
    ASSERT_NE(card->commandPrompt(), nullptr);
    // The two leading spaces are deliberate: they must survive the cancel, yet be gone from the
    // command that is run in the end.
    QTest::keyClicks(card->commandPrompt()->field(), QStringLiteral("  npm run dev"));
    card->commandPrompt()->reject();
    // The prompt goes away some time after reject(), and the menu action is triggered again only
    // once it has.
    ASSERT_TRUE(waitUntil([&] { return card->commandPrompt() == nullptr; }));
    EXPECT_EQ(current().sessions.size(), 4u);
    card->newSessionMenu()->actions()[3]->trigger();
    ASSERT_NE(card->commandPrompt(), nullptr);
    EXPECT_EQ(card->commandPrompt()->field()->text(), QStringLiteral("  npm run dev"));
    QTest::keyClick(card->commandPrompt()->field(), Qt::Key_Return);
    // The fifth takes the focused pane's place, the planning session's; that one goes last.
    ASSERT_EQ(current().sessions.size(), 5u);
    const SessionSpec command = current().sessions[3];
    // The title is the first word of the command, so "  npm run dev" gives "npm" and the kind
    // holds "npm run dev".
    EXPECT_EQ(command.title, QStringLiteral("npm"));
    EXPECT_EQ(current().sessions.back().title, QStringLiteral("plan"));
    EXPECT_EQ(store.selectedSessionID(current()), command.id);
    EXPECT_EQ(command.kind, SessionSpec::Kind::command(QStringLiteral("npm run dev")));
    EXPECT_EQ(card->openSession(), command.id);
    // The kept text is dropped once the command has been accepted, so the next prompt starts
    // empty.
    EXPECT_TRUE(card->commandText().isEmpty());
}

TEST_F(TerminalCard, ClearRestartAndCloseActOnTheOpenSessionsProgram)
{
    Project project = makeProject({SessionSpec::make(QStringLiteral("dump"), SessionSpec::Kind::command(hexDumper()))});
    // The controller is made before the card, so the card finds a live session and goes straight
    // to its terminal.
    TerminalController* controller = terminals.controller(project.sessions[0], project);
    showCard();
    ASSERT_TRUE(waitUntil([&] { return showsTerminal(); }));
    EXPECT_EQ(controller->fontScale(), HarnessTerminalPanel::fontScale);
    // The pid line proves that the script has already switched the terminal to raw mode, since
    // stty runs before echo. A byte sent earlier could be handled by the terminal itself.
    ASSERT_TRUE(waitUntil([&] { return pids(controller).size() == 1; })) << controller->termView()->text().toStdString();
    const QString first = pids(controller).constFirst();

    // Clear sends the program a form feed, byte 0c, and leaves the redrawing to it. This program
    // doesn't redraw, it prints what it got, which makes the byte visible.
    QTest::mouseClick(headerButton(QStringLiteral("Clear screen (Ctrl+K)")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return controller->termView()->text().contains(QStringLiteral("0c")); }))
        << controller->termView()->text().toStdString();
    // Exactly the one byte.
    const QString dumped = controller->termView()->text().section(QStringLiteral("pid ") + first, 1);
    // The dump is what follows the first pid line, with whitespace reduced. A second byte, such as
    // a newline, would show here as another pair of digits.
    EXPECT_EQ(dumped.simplified(), QStringLiteral("0c"));

    // The keyboard was elsewhere, as after a cut and a reconnect.
    controller->termView()->clearFocus();
    QTest::mouseClick(headerButton(QStringLiteral("Restart session (Ctrl+R)")), Qt::LeftButton);
    // One pid that differs from the first means the program was started anew and the old text is
    // gone; two would mean the new output was added below the old.
    ASSERT_TRUE(waitUntil([&] { return pids(controller).size() == 1 && pids(controller).constFirst() != first; }))
        << controller->termView()->text().toStdString();
    // The old process ends on its own time, so it is polled. Its replacement running doesn't prove
    // that it has gone.
    EXPECT_TRUE(waitUntil([&] { return !alive(first); }));
    // The restarted program has the keyboard, not the header's button.
    EXPECT_TRUE(waitUntil([&] { return controller->termView()->hasFocus(); }));
    const QString second = pids(controller).constFirst();
    EXPECT_TRUE(alive(second));

    // Closing from the list: no dialog, the program ends.
    QTest::mouseClick(headerButton(QStringLiteral("Back to the terminals")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !showsTerminal(); }));
    // The list has one row here, so the one visible Close button belongs to this session.
    QAbstractButton* close = nullptr;
    for (auto* button : card->findChildren<SymbolButton*>())
        if (button->toolTip() == QStringLiteral("Close") && button->isVisibleTo(card.get()))
            close = button;
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    // The session and its controller go within the click, because the terminals follow the store;
    // the process itself takes a moment longer and is waited for.
    EXPECT_TRUE(current().sessions.empty());
    EXPECT_EQ(terminals.existingController(project.sessions[0].id), nullptr);
    EXPECT_TRUE(waitUntil([&] { return !alive(second); }));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(TerminalCard, TheCardFollowsTheSelectionAndShowsASessionWithoutTerminalOverTheList)
{
    // A grid: selecting never reorders.
    Project project = makeProject(shells(3), PaneLayout::grid);
    // Selected before the card exists, so the card has to pick the open session up from the store
    // when it is made.
    store.selectSession(project.sessions[1].id, projectID);
    // Only the second and third have live terminals.
    terminals.controller(project.sessions[1], project);
    terminals.controller(project.sessions[2], project);
    showCard();
    EXPECT_EQ(card->openSession(), project.sessions[1].id);
    ASSERT_TRUE(waitUntil([&] { return showsTerminal(); }));

    // Another tab selected elsewhere.
    store.selectSession(project.sessions[2].id, projectID);
    EXPECT_EQ(card->openSession(), project.sessions[2].id);
    // Right after a selection the new terminal is pending and not yet hosted, so this checks which
    // one is on its way without waiting for the swap.
    EXPECT_EQ(card->hostView()->container()->pendingTerminal(),
              terminals.existingController(project.sessions[2].id)->termView());

    // Back leaves the selection; the list shows every session, the first one "ended".
    QTest::mouseClick(headerButton(QStringLiteral("Back to the terminals")), Qt::LeftButton);
    // What the card has open and what the store has selected are separate: going back empties the
    // first and leaves the second, so other views keep their tab.
    EXPECT_EQ(card->openSession(), std::nullopt);
    EXPECT_EQ(store.selectedSessionID(current()), project.sessions[2].id);
    EXPECT_FALSE(showsTerminal());
    EXPECT_TRUE(texts().contains(QStringLiteral("s1")));
    EXPECT_TRUE(texts().contains(QStringLiteral("ended")));
    EXPECT_TRUE(texts().contains(QStringLiteral("running")));
    test::saveWidgetPictures(*card, QStringLiteral("terminal-card-list"));
    card->resize(230, 300);
    test::saveWidgetPictures(*card, QStringLiteral("terminal-card-list-narrow"));
    // Back to the usual size after the narrow picture, so the click on a row below meets the
    // normal layout.
    card->resize(340, 420);

    // A session without a terminal: its header over the list, without restart or clear.
    QWidget* first = nullptr;
    // A row carries its session's title as accessible name; the visibility check leaves out
    // widgets that are hidden at this moment.
    for (QWidget* widget : card->findChildren<QWidget*>())
        if (widget->accessibleName() == QStringLiteral("s1") && widget->isVisibleTo(card.get()))
            first = widget;
    ASSERT_NE(first, nullptr);
    QTest::mouseClick(first, Qt::LeftButton);
    EXPECT_EQ(card->openSession(), project.sessions[0].id);
    EXPECT_EQ(store.selectedSessionID(current()), project.sessions[0].id);
    EXPECT_FALSE(showsTerminal());
    EXPECT_NE(headerButton(QStringLiteral("Back to the terminals")), nullptr);
    // Asked without waiting, since absence is expected. The wait for the back button just above
    // gives the header time to take its new form.
    EXPECT_EQ(shownHeaderButton(QStringLiteral("Restart session (Ctrl+R)")), nullptr);
    EXPECT_EQ(shownHeaderButton(QStringLiteral("Clear screen (Ctrl+K)")), nullptr);

    // Closing the selected one opens its neighbour.
    store.selectSession(project.sessions[1].id, projectID);
    // With s2 closed, s3 follows on and not s1, which has no terminal. The ids come from the copy
    // of the project made at the start, so they can still be used after the session has left the
    // store.
    store.closeSession(project.sessions[1].id, projectID);
    EXPECT_EQ(card->openSession(), project.sessions[2].id);
    EXPECT_TRUE(waitUntil([&] { return showsTerminal(); }));
}

TEST_F(TerminalCard, TheCardShowsItsTerminalSmallerAndTheWorkspaceAtFullSizeAgain)
{
    makeProject(shells(1));
    // Shows the full workspace first, which creates the session's controller and hosts its
    // terminal at scale 1.
    show();
    TerminalController* controller = terminals.existingController(current().sessions[0].id);
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->fontScale(), 1);
    // There is one terminal widget per session and it can sit in one place at a time, so the
    // workspace is hidden before the card takes it over.
    view->hide();
    showCard();
    ASSERT_TRUE(waitUntil([&] { return showsTerminal(); }));
    EXPECT_EQ(controller->fontScale(), HarnessTerminalPanel::fontScale);

    test::saveWidgetPictures(*card, QStringLiteral("terminal-card-shell"));
    // A change of the appearance settings refreshes the host view it shows in.
    const QColor before = card->hostView()->container()->backgroundColor();
    // Sets the opposite of whatever the setting holds, so the colour has to change from either
    // starting value.
    AppSettings::shared().setTerminalUsesAppBackground(!AppSettings::shared().terminalUsesAppBackground());
    EXPECT_NE(card->hostView()->container()->backgroundColor(), before);

    card->hide();
    view->show();
    // The scale is set as the terminal changes hosts, so the check after this waits until the
    // workspace's first slot has the same widget back.
    ASSERT_TRUE(waitUntil([&] { return view->terminalArea()->slots().front()->hostView()->container()->hosted()
                                    == controller->termView(); }));
    EXPECT_EQ(controller->fontScale(), 1);
}

} // namespace

namespace {

// Needs no project, store or terminal, just the frame and two callbacks.
TEST(SideCardFrameTest, TheWidenToggleNamesTheWayBackAndTheFoldButtonFolds)
{
    // Runs both starting states, as the toggle's tooltip and the value it asks for depend on the
    // width it is told it has.
    for (const bool wide : {false, true}) {
        SideCardFrame frame;
        // Optional, so that a click that never reached the callback stays empty and differs from
        // one that asked for false.
        std::optional<bool> asked;
        int folded = 0;
        SymbolButton* toggle = frame.addWidenToggle(wide, QStringLiteral("Give Tasks most of the pane"), Qt::red,
                                                    [&](bool value) { asked = value; });
        SymbolButton* fold = frame.addFoldButton(QStringLiteral("Fold tasks"), [&] { ++folded; });
        frame.resize(300, 200);
        frame.show();
        EXPECT_EQ(toggle->toolTip(), wide ? QStringLiteral("Give the width back to the conversation")
                                          : QStringLiteral("Give Tasks most of the pane"));
        QTest::mouseClick(toggle, Qt::LeftButton);
        // The callback gets the state wanted, not the present one: starting wide it asks for
        // false, starting narrow for true.
        EXPECT_EQ(asked, !wide);
        EXPECT_EQ(fold->toolTip(), QStringLiteral("Fold away"));
        // The name passed in is for accessibility; the tooltip is the frame's own and stays the
        // same whatever the card is.
        EXPECT_EQ(fold->accessibleName(), QStringLiteral("Fold tasks"));
        QTest::mouseClick(fold, Qt::LeftButton);
        EXPECT_EQ(folded, 1);
    }
}

} // namespace

TEST_F(TerminalCard, AnEndedProgramIsSaidOverItsTerminalAndRestartsFromThere)
{
    // The shell path is set before the controller is made, because that is when the shell starts.
    // This one ends with status 3, which the banner must repeat.
    AppSettings::shared().setShellPath(shellEnding(3));
    const Project project = makeProject(shells(1));
    TerminalController* shell = terminals.controller(project.sessions[0], project);
    showCard();
    ASSERT_TRUE(waitUntil([&] { return showsTerminal() && card->banner()->isVisible(); }));
    EXPECT_EQ(card->banner()->text(), QStringLiteral("Session ended (exit 3)"));
    // At the foot of the terminal, within it.
    EXPECT_TRUE(card->hostView()->geometry().contains(card->hostView()->mapFrom(card.get(), card->banner()->geometry().center())));

    // A different status for the second run: the text can change from 3 to 0 only if the restart
    // really ran a new program, so the old banner can't pass for the new one.
    AppSettings::shared().setShellPath(shellEnding(0));
    // Focus is taken away first, so finding it on the terminal afterwards shows that the restart
    // gave it back.
    shell->termView()->clearFocus();
    QTest::mouseClick(card->banner()->restartButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return card->banner()->isVisible() && card->banner()->text() == QStringLiteral("Session ended (exit 0)"); }));
    EXPECT_TRUE(waitUntil([&] { return shell->termView()->hasFocus(); }));

    // Back to the list: no terminal, no note.
    QTest::mouseClick(headerButton(QStringLiteral("Back to the terminals")), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !showsTerminal(); }));
    // The session has still ended, but the note belongs to the terminal it lies over and must not
    // stay above the list.
    EXPECT_FALSE(card->banner()->isVisible());
}

// A server project's shells live in this card. One rides the master's control
// socket: its end comes when the master goes, told to exit or cut, and the card
// says so as the Terminal tab does for a shell here.
TEST_F(TerminalCard, AServerShellWhoseConnectionClosesSaysItEnded)
{
    // Without an SSH server on the machine there is nothing to connect to, so the test is skipped
    // instead of failing.
    if (!QFileInfo(test::LocalSSHServer::sshd).isExecutable())
        SKIP_MISSING(std::string("no ") + test::LocalSSHServer::sshd.toStdString());
    // The control socket in a folder of this test's own.
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    // Declared after the folder, so on leaving the test it runs before the folder is removed and
    // the variable never names a deleted path.
    const auto unset = qScopeGuard([] { qunsetenv("XDG_RUNTIME_DIR"); });
    test::LocalSSHServer server;
    const QString problem = server.start();
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    HostRecord host {QStringLiteral("sshd"), QStringLiteral("Local sshd"), QStringLiteral("127.0.0.1"),
                     test::LocalSSHServer::userName()};
    host.sshPort = server.port();
    host.sshKeyPath = server.path(QStringLiteral("id_client"));
    HostRegistry& hosts = HostRegistry::shared();
    hosts.hosts.push_back(host);
    // Marks the host as connected by hand, since the connection is made below by the test itself
    // and not through the registry.
    hosts.states.insert(host.id, {HostConnectionState::Kind::connected});
    // The registry is shared by the process, so the host is taken out again on any way out, a
    // failed ASSERT included. pop_back relies on this host still being the last one in the list.
    const auto forget = qScopeGuard([&] {
        hosts.hosts.pop_back();
        hosts.states.remove(host.id);
    });

    // The two ways a master can go, on the same server and each with a fresh connection, project
    // and card. The shell's end must look the same in both.
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "the master killed" : "the master told to exit");
        SSHConnection::Options options;
        options.sshPath = server.ssh();
        const auto connection = std::make_shared<SSHConnection>(host, LocalHost::shared(), options);
        const auto settle = [](const auto& future) {
            EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }, 30000));
        };
        // The master must be up before the shell starts, since the shell travels over its socket;
        // the pid is needed for the kill.
        settle(connection->connect());
        ASSERT_TRUE(connection->masterPid());
        Project project = makeProject(shells(1));
        // Turns the local project into one on the server. This comes before the controller is
        // made, because host and path decide where the shell runs.
        project.hostID = host.id;
        project.path = server.serverHome();
        store.setProjects({project});
        TerminalController* shell = terminals.controller(project.sessions[0], project);
        showCard();
        // A process id other than 0 means the program has started; text sent earlier might reach
        // nothing.
        ASSERT_TRUE(waitUntil([&] { return showsTerminal() && shell->termView()->session().processID() != 0; }));
        // Quoted apart, so only the shell's answer reads "ready".
        shell->termView()->send(QStringLiteral("echo rea''dy\r"));
        ASSERT_TRUE(waitUntil([&] { return shell->recentOutput(24).contains(QStringLiteral("\nready")); }, 30000))
            << shell->recentOutput(24).toStdString();
        // Makes the later check meaningful: the banner is hidden while the shell runs, so it can
        // only come from the closed connection.
        ASSERT_FALSE(card->banner()->isVisible());

        // SIGKILL can't be caught, so the master gets no chance to say goodbye, whereas
        // disconnect() ends it in an orderly way.
        if (cut)
            ::kill(*connection->masterPid(), SIGKILL);
        else
            settle(connection->disconnect());
        ASSERT_TRUE(waitUntil([&] { return shell->recentOutput(24).contains(QStringLiteral("Shared connection to 127.0.0.1 closed.")); }))
            << shell->recentOutput(24).toStdString();
        EXPECT_TRUE(waitUntil([&] { return card->banner()->isVisible(); }));
        // 255 is the status ssh itself uses for a failed connection. A shell that had ended
        // normally would have passed on its own status instead.
        EXPECT_EQ(card->banner()->text(), QStringLiteral("Session ended (exit 255)"));
        if (cut)
            test::saveWidgetPictures(*card, QStringLiteral("terminal-card-server-shell-ended"));
        // Asked in both rounds, so disconnecting must also finish when the master is already dead
        // or has already been told to exit.
        settle(connection->disconnect());
        // The card goes before the terminals it shows are ended, and both are gone before the next
        // round, which builds its own with a new shell.
        card.reset();
        terminals.terminateEverything();
    }
}
