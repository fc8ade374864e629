// The terminals mode of a workspace: sessions started from the empty views,
// their slots in each layout, visibility, focus, an ended session and its
// restart, commands run as sessions.
#include "tests/support/WidgetPicture.h"
#include "tests/app/Workspace/WorkspaceFixture.h"

#include "app/Views/TerminalCard/CommandPromptSheet.h"
#include "app/Views/Sheets/RenameSheet.h"
#include "app/Views/Workspace/SessionTabBar.h"
#include "app/Views/Workspace/TerminalArea.h"
#include "app/Terminal/TerminalContainerView.h"
#include "app/Views/TerminalCard/TerminalHostView.h"
#include "app/Views/TerminalCard/ExitedBanner.h"
#include "app/Views/Workspace/WorkspacePaneViews.h"
#include "app/Views/Workspace/InlineActionIcon.h"
#include "app/Views/Workspace/ProjectHeader.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

using namespace mirovanti;
using test::waitUntil;

namespace {

// Reads the terminal area through the fixture's view and stores. Each reader looks its target up
// again at every call, because a layout change replaces the slots and a selection can reorder the
// sessions.
class PaneGrid : public test::WorkspaceFixture {
protected:
    // Dereferences the view, so the tests call show() first.
    TerminalArea& area() { return *view->terminalArea(); }

    // The index is a place in the project's session list, not a fixed session: after a swap the
    // same index gives another session's controller. The result is null until a controller has
    // been made for that session.
    TerminalController* controllerOf(int index) { return terminals.existingController(current().sessions[index].id); }

    // Which slots show a terminal ("T"), an empty pane ("-"), and which one is framed ("*").
    QString slotsPicture()
    {
        // Marks are joined without a separator, a star belonging to the letter before it: "TTT*T"
        // is four slots with terminals, the third one framed.
        QString picture;
        for (const PaneSlot* slot : area().slots())
            picture += QString(slot->hostView() ? QStringLiteral("T") : QStringLiteral("-"))
                + (slot->isFocused() ? QStringLiteral("*") : QString());
        return picture;
    }
};

} // namespace

TEST_F(PaneGrid, StartingClaudeCodeTwiceNumbersTheSecondAndSelectsIt)
{
    // Two columns and no sessions: the area shows its no-sessions view, and after the first
    // session one slot stays free for the second click.
    makeProject({}, PaneLayout::columns);
    show();
    NoSessionsView* empty = area().noSessionsView();
    ASSERT_NE(empty, nullptr);
    ASSERT_TRUE(empty->isVisible());
    test::saveWidgetPictures(*view, QStringLiteral("workspace-no-sessions"));
    QTest::mouseClick(empty->claudeButton(), Qt::LeftButton);
    // Read without a wait: the click adds the session to the store before it returns, while the
    // slot's terminal follows later.
    EXPECT_EQ(sessionTitles(), QStringList {"claude"});
    // The controller comes with the session list's change; the slot shows it.
    ASSERT_TRUE(waitUntil([&] { return area().slots().size() == 2 && area().slots()[0]->hostView(); }));
    EXPECT_FALSE(area().noSessionsView()->isVisible());

    // The second, from the empty slot beside it.
    QTest::mouseClick(area().slots()[1]->emptyPane()->claudeButton(), Qt::LeftButton);
    EXPECT_EQ(sessionTitles(), (QStringList {"claude", "claude 2"}));
    // One copy of the project for the checks below, so the ID, kind and provider are read from the
    // same state.
    const Project project = current();
    EXPECT_EQ(store.selectedSessionID(project), project.sessions[1].id);
    EXPECT_EQ(project.sessions[1].kind, SessionSpec::Kind::claude());
    EXPECT_EQ(project.sessions[1].provider, HarnessProvider::claude);
    EXPECT_EQ(project.sessions[1].profileID, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return slotsPicture() == QStringLiteral("TT*"); }));
}

TEST_F(PaneGrid, OnlyThePanesOnScreenHaveVisibleTerminals)
{
    // Six sessions for four grid slots, so the last two have no pane.
    makeProject(shells(6), PaneLayout::grid);
    show();
    // A session without a pane gets a controller too. visibility() dereferences all six, so it
    // must not run before they exist.
    ASSERT_TRUE(waitUntil([&] { return terminals.existingController(current().sessions[5].id) != nullptr; }));
    // One mark for each session in list order, whether or not it has a slot; "VVVV.." means the
    // first four are visible.
    const auto visibility = [&] {
        QString marks;
        for (int i = 0; i < 6; ++i)
            marks += controllerOf(i)->isVisible() ? QLatin1Char('V') : QLatin1Char('.');
        return marks;
    };
    EXPECT_EQ(visibility(), QStringLiteral("VVVV.."));
    EXPECT_EQ(slotsPicture(), QStringLiteral("T*TTT"));
    test::saveWidgetPictures(*view, QStringLiteral("workspace-grid"));

    // The selected first session keeps the one slot that is left. The other controllers stay alive
    // but hidden, which is why visibility() can still ask them.
    workspace().setLayout(PaneLayout::single);
    EXPECT_EQ(visibility(), QStringLiteral("V....."));
    EXPECT_EQ(slotsPicture(), QStringLiteral("T*"));

    // The studio covers every pane.
    workspace().setLayout(PaneLayout::grid);
    // Changing the tab leaves the layout and the sessions alone, so coming back to the terminal
    // tab below gives the same four visible terminals.
    workspace().setTab(WorkTab::design);
    EXPECT_EQ(visibility(), QStringLiteral("......"));
    workspace().setTab(WorkTab::terminal);
    EXPECT_EQ(visibility(), QStringLiteral("VVVV.."));
}

TEST_F(PaneGrid, SixSessionsKeepTheirSlotsAcrossARestart)
{
    makeProject(shells(6), PaneLayout::grid);
    show();
    // Kept for the last check, which proves that the reopened file holds the swapped order and not
    // the one the project started with.
    const QStringList before = sessionTitles();
    // The third session is on screen already, so selecting it moves the frame and no session.
    store.selectSession(current().sessions[2].id, projectID);
    EXPECT_EQ(slotsPicture(), QStringLiteral("TTT*T"));

    // The sixth session takes the focused slot 2; the session there moves to the sixth place.
    store.selectSession(current().sessions[5].id, projectID);
    // Places 2 and 5 trade sessions: s1 s2 s3 s4 s5 s6 becomes s1 s2 s6 s4 s5 s3. The others keep
    // their places, and the frame stays on the same slot.
    EXPECT_EQ(sessionTitles(), (QStringList {"s1", "s2", "s6", "s4", "s5", "s3"}));
    EXPECT_EQ(slotsPicture(), QStringLiteral("TTT*T"));
    // The indexes follow the swapped list: place 2 is now s6, on screen, and place 5 is s3, which
    // has lost its pane.
    EXPECT_TRUE(waitUntil([&] { return controllerOf(2)->isVisible() && !controllerOf(5)->isVisible(); }));
    // Saved outright, so the file has the new order before the second store reads it.
    store.save();

    // A second store on the same file stands for the next start of the program; nothing is passed
    // to it from the first one.
    ProjectStore reopened(store.filePath());
    QStringList titles;
    const Project read = reopened.project(projectID).value();
    for (const SessionSpec& s : read.sessions)
        titles << s.title;
    EXPECT_EQ(titles, (QStringList {"s1", "s2", "s6", "s4", "s5", "s3"}));
    EXPECT_NE(titles, before);
}

TEST_F(PaneGrid, AnEmptySlotTakesTheFocusFrameUntilASessionIsChosen)
{
    makeProject(shells(1), PaneLayout::grid);
    show();
    // One session in a grid of four leaves slots 1 to 3 empty, counted from 0.
    ASSERT_TRUE(waitUntil([&] { return slotsPicture() == QStringLiteral("T*---"); }));
    // The terminal gets the keyboard first; otherwise the check below that no widget has it would
    // prove nothing.
    area().slots()[0]->hostView()->container()->takeFocus();
    // The click goes near the pane's corner: on one of the pane's buttons it would start a session
    // instead of framing the slot.
    QTest::mouseClick(area().slots()[3]->emptyPane(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(workspace().focusedEmptySlot(), 3);
    EXPECT_EQ(slotsPicture(), QStringLiteral("T---*"));
    // A framed empty slot and a selected terminal exclude each other, so what is typed cannot
    // reach a terminal that is no longer framed.
    EXPECT_EQ(workspace().selectedController(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), nullptr);

    // "Shell" in slot 3 adds a session that lands in slot 1, the first free one.
    QTest::mouseClick(area().slots()[3]->emptyPane()->shellButton(), Qt::LeftButton);
    // Adding a session selects it, and a selection clears the empty slot's focus. That is why the
    // frame ends on slot 1, where the session is, and not on slot 3, where the click was.
    EXPECT_EQ(workspace().focusedEmptySlot(), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return slotsPicture() == QStringLiteral("TT*--"); }));

    // A click into a terminal selects its session.
    QTest::mouseClick(area().slots()[2]->emptyPane(), Qt::LeftButton, {}, QPoint(5, 5));
    // The empty slot framed just before gives this click something to undo: the frame has to come
    // back to the first session.
    QTest::mouseClick(area().slots()[0]->hostView()->container(), Qt::LeftButton);
    EXPECT_EQ(workspace().focusedEmptySlot(), std::nullopt);
    EXPECT_EQ(slotsPicture(), QStringLiteral("T*T--"));
}

TEST_F(PaneGrid, AnEndedSessionShowsItsStatusAndRestartsInAResetTerminal)
{
    // Set before show(), since the session starts with the shell path that the settings hold then.
    // The exit code 3 is what the banner text must repeat.
    AppSettings::shared().setShellPath(shellEnding(3));
    makeProject(shells(1));
    show();
    ASSERT_TRUE(waitUntil([&] { return area().banner()->isVisible(); }));
    EXPECT_EQ(area().banner()->text(), QStringLiteral("Session ended (exit 3)"));
    // The restarts below reuse this controller and its terminal view, so the pointer serves for
    // the whole test.
    TerminalController* controller = controllerOf(0);
    // The pids the programs printed.
    const auto started = [&] {
        // Counts the start lines now on the screen. A restart that kept the old screen would give
        // two pids, a reset one gives one.
        QStringList pids;
        const QRegularExpression line(QStringLiteral("started (\\d+)"));
        for (auto match = line.globalMatch(controller->termView()->text()); match.hasNext();)
            pids << match.next().captured(1);
        return pids;
    };
    // Also guards the constFirst() below, which needs a list that is not empty.
    ASSERT_TRUE(waitUntil([&] { return started().size() == 1; }));
    const QString firstPid = started().constFirst();
    test::saveWidgetPictures(*view, QStringLiteral("workspace-ended"));

    // A different exit code for the second run, so its banner text cannot be mistaken for the
    // first run's.
    AppSettings::shared().setShellPath(shellEnding(0));
    // The keyboard was elsewhere, as after a cut and a reconnect.
    controller->termView()->clearFocus();
    QTest::mouseClick(area().banner()->restartButton(), Qt::LeftButton);
    // The screen was reset: only the new program's line is on it.
    ASSERT_TRUE(waitUntil([&] { return started().size() == 1 && started().constFirst() != firstPid; }))
        << controller->termView()->text().toStdString();
    // The restarted program has the keyboard, not the button that restarted it.
    EXPECT_TRUE(waitUntil([&] { return controller->termView()->hasFocus(); }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
    EXPECT_TRUE(waitUntil([&] { return area().banner()->text() == QStringLiteral("Session ended (exit 0)"); }));
    // Still one line after the program has ended: the end of a run does not bring the old screen
    // back.
    EXPECT_EQ(started().size(), 1);

    // A session stopped from here has no exit to tell.
    AppSettings::shared().setShellPath(QStringLiteral("/bin/sh"));
    QTest::mouseClick(area().banner()->restartButton(), Qt::LeftButton);
    // This shell waits for input and goes on running, so the banner leaves. Without this wait, the
    // one after terminate() could be met by the banner of the run before.
    ASSERT_TRUE(waitUntil([&] { return !area().banner()->isVisible(); }));
    controller->terminate();
    ASSERT_TRUE(waitUntil([&] { return area().banner()->isVisible(); }));
    EXPECT_EQ(area().banner()->text(), QStringLiteral("Session ended"));

    // An empty slot's focus leaves no selected terminal, and so no banner.
    workspace().setLayout(PaneLayout::columns);
    // One session in two columns leaves slot 1 empty, so it can take the focus.
    workspace().focusEmptySlot(1);
    EXPECT_FALSE(area().banner()->isVisible());
    // A missing exit code gives the same words as a session stopped from here, with no number in
    // brackets.
    EXPECT_EQ(ExitedBanner::text(std::nullopt), QStringLiteral("Session ended"));
}

TEST_F(PaneGrid, ACommandRunsAsASessionTitledByItsFirstWord)
{
    makeProject(shells(1), PaneLayout::grid);
    show();
    workspace().setSheet(ProjectWorkspace::Sheet::runCommand());
    // The cast gives null for a sheet of another type, which the assertion below catches before
    // the sheet is used.
    auto* sheet = qobject_cast<CommandPromptSheet*>(view->sheet());
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(sheet->runButton()->isEnabled());
    // Spaces alone count as no command, so the button stays disabled.
    QTest::keyClicks(sheet->field(), QStringLiteral("   "));
    EXPECT_FALSE(sheet->runButton()->isEnabled());
    // Return must obey the same rule as the disabled button: the sheet stays open and no session
    // is added.
    QTest::keyClick(sheet->field(), Qt::Key_Return);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sessionTitles(), QStringList {"s1"});

    // The three spaces are still in the field.
    sheet->field()->clear();
    QTest::keyClicks(sheet->field(), QStringLiteral("  npm run dev "));
    test::saveWidgetPictures(*sheet, QStringLiteral("command-prompt-sheet"));
    QTest::keyClick(sheet->field(), Qt::Key_Return);
    // The outer spaces are cut before the command is stored: "  npm run dev " runs as "npm run
    // dev", and its first word gives the title.
    EXPECT_EQ(sessionTitles(), (QStringList {"s1", "npm"}));
    EXPECT_EQ(current().sessions[1].kind, SessionSpec::Kind::command(QStringLiteral("npm run dev")));
    EXPECT_EQ(store.selectedSessionID(current()), current().sessions[1].id);
    EXPECT_EQ(workspace().sheet(), std::nullopt);
    // Running the command empties the kept text, so the next sheet starts blank; Escape below
    // leaves it in place.
    EXPECT_TRUE(workspace().commandText.isEmpty());

    // Escape keeps what was typed for the next time.
    workspace().setSheet(ProjectWorkspace::Sheet::runCommand());
    // Looked up again, as the sheet of the command that ran has been closed.
    sheet = qobject_cast<CommandPromptSheet*>(view->sheet());
    QTest::keyClicks(sheet->field(), QStringLiteral("npm test"));
    QTest::keyClick(sheet->field(), Qt::Key_Escape);
    EXPECT_EQ(workspace().sheet(), std::nullopt);
    EXPECT_EQ(workspace().commandText, QStringLiteral("npm test"));
    workspace().setSheet(ProjectWorkspace::Sheet::runCommand());
    sheet = qobject_cast<CommandPromptSheet*>(view->sheet());
    EXPECT_EQ(sheet->field()->text(), QStringLiteral("npm test"));
    // The sheet opened with "npm test" in it, and typing would add to that.
    sheet->field()->clear();
    QTest::keyClicks(sheet->field(), QStringLiteral("npm start"));
    QTest::mouseClick(sheet->runButton(), Qt::LeftButton);
    // The first word is "npm" again and the title is taken, so the new session gets a number.
    EXPECT_EQ(sessionTitles(), (QStringList {"s1", "npm", "npm 2"}));
}

TEST_F(PaneGrid, ADoubleClickedTabRenamesItsSession)
{
    makeProject(shells(2), PaneLayout::columns);
    show();
    const QList<QAbstractButton*> tabs = view->sessionTabBar()->tabs();
    ASSERT_EQ(tabs.size(), 2);
    QAbstractButton* tab = tabs.at(1);
    // The double click opens the sheet for the session of that tab, the second one, though the
    // first is the selected session.
    QTest::mouseDClick(tab, Qt::LeftButton);
    auto* sheet = qobject_cast<RenameSheet*>(view->sheet());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(workspace().renamingSession()->id, current().sessions[1].id);
    EXPECT_EQ(sheet->field()->text(), QStringLiteral("s2"));
    test::saveWidgetPictures(*sheet, QStringLiteral("rename-sheet"));
    // The old title is in the field; selecting all of it lets the typed name replace it.
    sheet->field()->selectAll();
    QTest::keyClicks(sheet->field(), QStringLiteral("server"));
    QTest::keyClick(sheet->field(), Qt::Key_Return);
    EXPECT_EQ(sessionTitles(), (QStringList {"s1", "server"}));
    EXPECT_EQ(workspace().renamingSession(), std::nullopt);

    // Another project in the same pane ends the sheet and forgets its text.
    workspace().setRenamingSession(current().sessions[0]);
    // Set by hand, so that both kept texts have something to lose when the project changes.
    workspace().commandText = QStringLiteral("make");
    // An ID the store has no project for is enough: the change of project itself must clear the
    // state.
    view->setProjectID(QUuid::createUuid());
    EXPECT_EQ(workspace().sheet(), std::nullopt);
    EXPECT_TRUE(workspace().renameText.isEmpty());
    EXPECT_TRUE(workspace().commandText.isEmpty());
}

TEST_F(PaneGrid, ChoosingAPaneLayoutGivesTheKeyboardToTheSelectedTerminal)
{
    // One slot for two sessions, so choosing "Side by Side" later really changes the layout.
    makeProject(shells(2), PaneLayout::single);
    show();
    // Qt reports a focus widget only while one of the application's windows is active, and the
    // last check depends on that.
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    // The second session, swapped into the one slot.
    const QUuid chosen = current().sessions[1].id;
    store.selectSession(chosen, projectID);
    // Found by session ID and not by index, because selecting the session moves it to the first
    // place. Null until its controller exists.
    const auto terminal = [&]() -> QWidget* {
        TerminalController* controller = terminals.existingController(chosen);
        return controller ? controller->termView() : nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return terminal() && terminal()->isVisible(); }));

    // Elsewhere first: the header's layout button takes the keyboard from the terminal.
    InlineActionIcon* layouts = view->header()->action(QStringLiteral("Pane layout"));
    ASSERT_NE(layouts, nullptr);
    layouts->setFocus(Qt::TabFocusReason);
    QTest::mouseClick(layouts, Qt::LeftButton);
    // The header is made anew for the new layout's symbol, its menu with it.
    QPointer<QMenu> menu = layouts->menu();
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
    QAction* columns = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("Side by Side"))
            columns = action;
    ASSERT_NE(columns, nullptr);
    // Clicked at the action's place in the menu instead of triggered, so that the menu closes and
    // the focus moves as they do under a user's hand.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(columns).center());
    ASSERT_EQ(current().layout, PaneLayout::columns);
    // The closed menu hands the activation back to the window, as the window manager does.
    ASSERT_TRUE(waitUntil([&] { return !menu || !menu->isVisible(); }));
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    // The layout button had the keyboard when the menu opened. It must go to the chosen terminal
    // and not back to the header.
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == terminal(); }))
        << "the focus is on "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
}

TEST_F(PaneGrid, AFewerPanesLayoutShowsTheSelectedSessionAndGivesItTheKeys)
{
    // Both are shells, whatever their titles say, so the echo command at the end can run in the
    // second one.
    std::vector<SessionSpec> sessions {SessionSpec::make(QStringLiteral("shell"), SessionSpec::Kind::shell()),
                                       SessionSpec::make(QStringLiteral("claude"), SessionSpec::Kind::shell())};
    makeProject(sessions, PaneLayout::columns);
    show();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    // The ID stays valid when the layout change below moves the session from place 1 to place 0.
    const QUuid right = current().sessions[1].id;
    ASSERT_TRUE(waitUntil(
        [&] { return area().slots().size() == 2 && area().slots()[1]->hostView() && controllerOf(1); }));
    // Kept as a pointer, since controllerOf(1) means the other session after the swap. The same
    // widget has to move into the single pane.
    QWidget* rightTerminal = controllerOf(1)->termView();
    ASSERT_TRUE(waitUntil([&] { return rightTerminal->isVisible(); }));
    QTest::mouseClick(rightTerminal, Qt::LeftButton, {}, rightTerminal->rect().center());
    ASSERT_TRUE(waitUntil([&] { return store.selectedSessionID(current()) == right; }));

    workspace().setLayout(PaneLayout::single);
    ASSERT_TRUE(waitUntil([&] { return area().slots().size() == 1 && area().slots()[0]->hostView(); }));
    // The one pane shows the selected session, its tab is the selected one, and it has the keys.
    EXPECT_EQ(store.selectedSessionID(current()), right);
    // The selected session traded places with the first one, because the single layout shows place
    // 0.
    EXPECT_EQ(current().sessions[0].id, right);
    ASSERT_TRUE(waitUntil([&] { return rightTerminal->isVisible(); }));
    // Place 1 now holds the session that was on the left, and it has no pane.
    EXPECT_FALSE(controllerOf(1)->termView()->isVisible());
    // Collected in a list, so that a second tab marked as selected would fail the check as well.
    QStringList selectedTabs;
    for (QAbstractButton* tab : view->sessionTabBar()->tabs())
        if (tab->property("selected").toBool())
            selectedTabs << tab->property("sessionID").toUuid().toString();
    EXPECT_EQ(selectedTabs, QStringList {right.toString()});
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == rightTerminal; }))
        << "the focus is on "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");

    // Typed into whichever widget has the focus, not into the known terminal, so this also proves
    // where the keys go.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("echo WHO-AM-I"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] {
        // The words appear once in the typed command line and once in what echo prints. One
        // occurrence would show only that the keys arrived.
        return terminals.existingController(right)->recentOutput(20).count(QStringLiteral("WHO-AM-I")) >= 2;
    })) << terminals.existingController(right)->recentOutput(20).toStdString();
}
