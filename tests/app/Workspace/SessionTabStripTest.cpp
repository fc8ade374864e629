/*
 * Drives the strip of session tabs in a shown workspace and checks what it displays and what its
 * clicks and menu do to the sessions. Small helpers reduce the strip to strings by reading title,
 * dot and selection off the buttons' accessible names and properties. A test makes its project,
 * then calls show(), and looks tabs up by title after that. What depends on a started program or
 * on the event loop is awaited with waitUntil, while reordering and closing are checked straight
 * after the click.
 */
#include "tests/app/Workspace/WorkspaceFixture.h"

#include "app/Views/Sheets/RenameSheet.h"
#include "app/Views/Workspace/InlineActionIcon.h"
#include "app/Views/Workspace/ProjectHeader.h"
#include "app/Views/Workspace/SessionTabBar.h"
#include "tests/support/WidgetPicture.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

using namespace mirovanti;
using test::waitUntil;

namespace {

class SessionTabStrip : public test::WorkspaceFixture {
protected:
    SessionTabBar& strip() { return *view->sessionTabBar(); }

    // Looks the button up anew on each call, so a test need not hold a pointer across a reorder or
    // a close. The first match wins, which is why the tests give their sessions distinct titles;
    // without a match the result is null.
    QAbstractButton* tab(const QString& title)
    {
        for (QAbstractButton* button : strip().tabs())
            if (button->accessibleName() == title)
                return button;
        return nullptr;
    }

    // One "title:state" entry per tab in strip order, such as "done:ended". Comparing the whole
    // list therefore checks the order of the tabs along with their dots.
    QStringList dots()
    {
        QStringList shown;
        for (QAbstractButton* button : strip().tabs())
            shown << button->accessibleName() + QLatin1Char(':') + button->property("dot").toString();
        return shown;
    }

    // An empty string means that no tab is marked selected.
    QString selectedTitle()
    {
        for (QAbstractButton* button : strip().tabs())
            if (button->property("selected").toBool())
                return button->accessibleName();
        return {};
    }

    // Triggers the entry by its exact text, without a mouse. The title must belong to a tab on the
    // strip, since the session's ID is read from that button; an item text that matches nothing
    // triggers nothing.
    void runMenuItem(const QString& title, const QString& item)
    {
        QMenu* menu = strip().makeMenu(tab(title)->property("sessionID").toUuid());
        for (QAction* action : menu->actions())
            if (action->text() == item)
                action->trigger();
        menu->close();
    }

    // Makes plain shell sessions in the order of the titles, so sessions[0] belongs to the first
    // title. Tests rely on that when they fetch a controller by index.
    static std::vector<SessionSpec> named(const QStringList& titles)
    {
        std::vector<SessionSpec> sessions;
        for (const QString& title : titles)
            sessions.push_back(SessionSpec::make(title, SessionSpec::Kind::shell()));
        return sessions;
    }
};

TEST_F(SessionTabStrip, AProjectWithoutSessionsSaysSo)
{
    makeProject({});
    show();
    EXPECT_TRUE(strip().tabs().isEmpty());
    QStringList labels;
    // Labels that are hidden within the strip do not count: the hint has to be the one text a
    // person could read there.
    for (QLabel* label : strip().findChildren<QLabel*>())
        if (label->isVisibleTo(&strip()))
            labels << label->text();
    EXPECT_EQ(labels, QStringList {QStringLiteral("No sessions")});
}

TEST_F(SessionTabStrip, DotsShowEndedRunningAndUnseenOutput)
{
    // The shell is chosen before the project exists, so that its sessions start on this one. The
    // test then waits for "done" to show that its shell has ended.
    AppSettings::shared().setShellPath(shellEnding(0));
    makeProject(named({"live", "done", "noisy"}), PaneLayout::single);
    show();
    ASSERT_TRUE(waitUntil([&] { return dots().contains(QStringLiteral("done:ended")); }));
    EXPECT_EQ(selectedTitle(), QStringLiteral("live"));

    // Two that run: one printing while it is not shown.
    const QString cat = dir.filePath(QStringLiteral("cat-shell"));
    QFile script(cat);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // With exec, cat takes the place of sh and stays until its input ends, which keeps the session
    // running for as long as the test needs it.
    script.write("#!/bin/sh\nexec cat\n");
    script.close();
    // The script needs the execute bit to be started as a shell. It is closed before that, so its
    // full text has been written by the time a session runs it.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The path changes before the two restarts, so "live" and "noisy" come up on cat. "done" is
    // not restarted and keeps its ended dot.
    AppSettings::shared().setShellPath(cat);
    const Project project = current();
    terminals.existingController(project.sessions[0].id)->restart();
    TerminalController* noisy = terminals.existingController(project.sessions[2].id);
    noisy->restart();
    ASSERT_TRUE(waitUntil([&] { return dots().contains(QStringLiteral("live:running")); }))
        << dots().join(' ').toStdString();
    // "live" is the selected tab of a single pane, so what this input makes "noisy" print arrives
    // while its terminal is out of sight.
    noisy->termView()->send(QStringLiteral("hello\r"));
    ASSERT_TRUE(waitUntil([&] { return dots().contains(QStringLiteral("noisy:unseen")); })) << dots().join(' ').toStdString();
    // One tab per state, in the order in which the sessions were made: none of the dots moved a
    // tab.
    EXPECT_EQ(dots(), (QStringList {"live:running", "done:ended", "noisy:unseen"}));
    test::saveWidgetPictures(strip(), QStringLiteral("session-tab-strip"));
    view->resize(300, 400);
    test::saveWidgetPictures(strip(), QStringLiteral("session-tab-strip-narrow"));

    // Selected, its dot is green while the flag may still be set.
    store.selectSession(project.sessions[2].id, projectID);
    EXPECT_TRUE(waitUntil([&] { return dots().contains(QStringLiteral("noisy:running")); }));
}

// The automatic "claude" tab whose engine ended is named a shell once the person enters a line in its shell.
TEST_F(SessionTabStrip, AnAgentTabThePersonTypesInAfterItsEngineEndedIsAShell)
{
    std::vector<SessionSpec> sessions = named({"notes"});
    // Inserted at the front, the agent's session is sessions[0], the index used for its controller
    // below.
    sessions.insert(sessions.begin(), SessionSpec::make(QStringLiteral("claude"), SessionSpec::Kind::claude()));
    makeProject(sessions, PaneLayout::single);
    show();
    TerminalController* agent = nullptr;
    // The controller is fetched again on each try, as it may not exist yet on the first. The
    // prompt and the resting state must hold together: either one alone could be met before the
    // shell is ready for a line.
    ASSERT_TRUE(waitUntil([&] {
        agent = terminals.existingController(current().sessions[0].id);
        // At its shell's prompt: the tab is alone in its shell for a moment on the way there too.
        return agent && agent->termView()->text().contains(QLatin1String(test::shellPrompt)) && agent->isAgentTabAtRest();
    }));
    EXPECT_TRUE(tab(QStringLiteral("claude")));
    // Return on an empty prompt is enough to count as an entered line. The tab still had its old
    // title just before, so the new one comes from this key.
    QTest::keyClick(agent->termView(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return tab(QStringLiteral("shell")) != nullptr; })) << dots().join(' ').toStdString();
    EXPECT_FALSE(tab(QStringLiteral("claude")));
    test::saveWidgetPictures(strip(), QStringLiteral("session-tab-strip-agent-tab-as-shell"));
}

TEST_F(SessionTabStrip, ClicksReorderASinglePaneButNeverTheGrid)
{
    makeProject(named({"A", "B", "C"}), PaneLayout::single);
    show();
    // The clicked tab trades places with the first one: A B C becomes C B A. Moving C to the front
    // and shifting the others would have given C A B. The click on B then swaps it with C, giving
    // B C A.
    QTest::mouseClick(tab(QStringLiteral("C")), Qt::LeftButton);
    EXPECT_EQ(sessionTitles(), (QStringList {"C", "B", "A"}));
    EXPECT_EQ(selectedTitle(), QStringLiteral("C"));
    QTest::mouseClick(tab(QStringLiteral("B")), Qt::LeftButton);
    EXPECT_EQ(sessionTitles(), (QStringList {"B", "C", "A"}));
    EXPECT_EQ(selectedTitle(), QStringLiteral("B"));

    // In the grid a click changes the selection and leaves B C A as it is. The round ends on B, so
    // that the tab closed next is both selected and first.
    workspace().setLayout(PaneLayout::grid);
    for (const QString& title : {"A", "C", "B"}) {
        QTest::mouseClick(tab(title), Qt::LeftButton);
        EXPECT_EQ(sessionTitles(), (QStringList {"B", "C", "A"}));
        EXPECT_EQ(selectedTitle(), title);
    }

    // Closing the selected one selects the one taking its place; no dialog.
    QTest::mouseClick(SessionTabBar::closeButton(tab(QStringLiteral("B"))), Qt::LeftButton);
    EXPECT_EQ(sessionTitles(), (QStringList {"C", "A"}));
    EXPECT_EQ(selectedTitle(), QStringLiteral("C"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // Closing a tab that is not selected leaves the selection on C.
    runMenuItem(QStringLiteral("A"), QStringLiteral("Close Tab"));
    EXPECT_EQ(sessionTitles(), QStringList {QStringLiteral("C")});
    EXPECT_EQ(selectedTitle(), QStringLiteral("C"));
}

// A new session's tab stands where the store puts the session: after the
// others while the layout has a free pane, in the focused pane's place when
// every pane is taken, so that its terminal shows at once. Either way it is
// the selected tab.
TEST_F(SessionTabStrip, ANewSessionsTabStandsWhereItsPaneShowsIt)
{
    // Both cases start from A and B with A selected. In the grid the new session goes to the end;
    // in the single pane it takes A's place at index 0 and A goes last, which gives shell, B, A.
    const struct {
        const char* name;
        PaneLayout layout;
        QStringList order;
    } cases[] = {
        {"grid", PaneLayout::grid, {"A", "B", "shell"}},
        {"single", PaneLayout::single, {"shell", "B", "A"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeProject(named({"A", "B"}), c.layout);
        show();
        QTest::mouseClick(tab(QStringLiteral("A")), Qt::LeftButton);
        // The header is rebuilt on the event loop.
        InlineActionIcon* add = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (add = view->header()->action(QStringLiteral("New session"))); }));
        QTest::mouseClick(add, Qt::LeftButton);
        QMenu* menu = nullptr;
        // The menu is found as the active popup, since the click on the icon hands back no pointer
        // to it.
        ASSERT_TRUE(waitUntil([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }));
        QAction* shell = nullptr;
        for (QAction* action : menu->actions())
            if (action->text() == QStringLiteral("Shell"))
                shell = action;
        ASSERT_TRUE(shell);
        // A click at the entry's place goes through the menu's own mouse handling, as a person's
        // would; triggering the action directly would skip that.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(shell).center());

        QStringList shown;
        for (QAbstractButton* button : strip().tabs())
            shown << button->accessibleName();
        EXPECT_EQ(shown, c.order);
        EXPECT_EQ(selectedTitle(), QStringLiteral("shell"));
        // The place of "shell" in the expected order doubles as its index in the project's
        // sessions: 2 in the grid, 0 in the single pane.
        const QUuid added = current().sessions[size_t(c.order.indexOf(QStringLiteral("shell")))].id;
        TerminalController* controller = nullptr;
        // Being selected is not enough: the controller must belong to the session just added, and
        // its terminal must be visible.
        ASSERT_TRUE(waitUntil([&] {
            controller = workspace().selectedController();
            return controller && controller == terminals.existingController(added) && controller->termView()->isVisible();
        }));
        test::saveWidgetPictures(strip(), QStringLiteral("session-tab-strip-new-tab-%1").arg(QLatin1String(c.name)));
    }
}

// A click on the selected tab or on the strip's empty part leaves the
// keyboard with the terminal: what is typed next reaches its program.
TEST_F(SessionTabStrip, AClickOnTheSelectedTabOrTheEmptyStripKeepsTheKeysInTheTerminal)
{
    const QString cat = dir.filePath(QStringLiteral("cat-shell"));
    QFile script(cat);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexec cat\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    AppSettings::shared().setShellPath(cat);
    makeProject(named({"live"}), PaneLayout::single);
    show();
    // Keyboard focus needs an active window; without one the wait for the terminal's focus below
    // could not succeed.
    view->activateWindow();
    TerminalController* controller = terminals.existingController(current().sessions[0].id);
    ASSERT_TRUE(controller);
    ASSERT_TRUE(waitUntil([&] { return controller->isRunning(); }));
    controller->termView()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == controller->termView(); }));
    // A point 20 pixels in from the right edge at half height, clear of the single short tab at
    // the left. The child found there is clicked itself.
    QWidget* empty = strip().childAt(strip().width() - 20, strip().height() / 2);
    ASSERT_TRUE(empty);
    const struct {
        QWidget* target;
        // The two words differ and neither contains the other, so text left by the first click
        // cannot satisfy the second check.
        QString typed;
    } clicks[] = {{tab(QStringLiteral("live")), QStringLiteral("tabclick")}, {empty, QStringLiteral("stripclick")}};
    for (const auto& click : clicks) {
        // A default QPoint makes QTest click the middle of the widget, which suits the tab. The
        // empty part is hit near its corner instead.
        QTest::mouseClick(click.target, Qt::LeftButton, {}, click.target == empty ? QPoint(2, 2) : QPoint());
        QApplication::processEvents();
        // The keys go to whichever widget has the focus now, not to the terminal by name. Had the
        // click moved the focus, the text would end up elsewhere and the wait below would fail.
        QWidget* focused = QApplication::focusWidget();
        ASSERT_TRUE(focused) << click.typed.toStdString();
        QTest::keyClicks(focused, click.typed);
        QTest::keyClick(focused, Qt::Key_Return);
        EXPECT_TRUE(waitUntil([&] { return controller->termView()->text().contains(click.typed + QLatin1Char('\n')); }))
            << click.typed.toStdString() << " went to " << focused->metaObject()->className();
    }
}

TEST_F(SessionTabStrip, TheMenuRenamesAndDoesNothingWithoutATerminal)
{
    makeProject(named({"A", "B"}), PaneLayout::single);
    show();
    QMenu* menu = strip().makeMenu(tab(QStringLiteral("A"))->property("sessionID").toUuid());
    QStringList items;
    // Separators have no text of their own, so a dash stands for them and their place is checked
    // too.
    for (QAction* action : menu->actions())
        items << (action->isSeparator() ? QStringLiteral("-") : action->text());
    menu->close();
    EXPECT_EQ(items, (QStringList {"Rename…", "Restart", "Clear", "-", "Close Tab"}));

    runMenuItem(QStringLiteral("B"), QStringLiteral("Rename…"));
    auto* sheet = qobject_cast<RenameSheet*>(view->sheet());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->field()->text(), QStringLiteral("B"));
    // A name of nothing but spaces is entered with Return, and the session keeps its old title.
    sheet->field()->setText(QStringLiteral("   "));
    QTest::keyClick(sheet->field(), Qt::Key_Return);
    EXPECT_EQ(sessionTitles(), (QStringList {"A", "B"}));

    // Without a terminal, Restart and Clear change nothing.
    terminals.close(current().sessions[0].id);
    runMenuItem(QStringLiteral("A"), QStringLiteral("Restart"));
    runMenuItem(QStringLiteral("A"), QStringLiteral("Clear"));
    // Still null: neither entry brought a terminal back for the session.
    EXPECT_EQ(terminals.existingController(current().sessions[0].id), nullptr);
    EXPECT_EQ(sessionTitles(), (QStringList {"A", "B"}));
}

} // namespace
