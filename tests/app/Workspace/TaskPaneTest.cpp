/*
 * Tests a project's Tasks mode as a whole: the toolbar, the list and board, the banners, the
 * options menu and the planner chat beside them. The fixture opens the pane on a project without
 * sessions and replaces the planner's engine with a scripted one, whose output the tests feed in
 * line by line. Edits go through the buttons or through the project's TaskStore, and results are
 * read from the widgets, the stored defaults or the files on disk. Store delays, known engines and
 * chats are shared state, so SetUp and TearDown put them back around each test.
 */
#include "tests/app/Workspace/WorkspaceFixture.h"

#include "app/PanelChat/AgentChat.h"
#include "tests/support/AnsweredBoard.h"
#include "tests/support/ScriptedPanelChat.h"
#include "app/Tasks/TaskStore.h"
#include "app/Tasks/TaskViewSettings.h"
#include "app/Tasks/TasksMCPConfig.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/PanelChat/AgentChatView.h"
#include "app/Views/PanelChat/PanelChatRows.h"
#include "app/Views/TaskPane/TaskPaneButtons.h"
#include "app/Views/TaskPane/TaskPaneView.h"
#include "app/Views/TaskViews/TaskBoardView.h"
#include "app/Views/TaskViews/TaskDetailView.h"
#include "app/Views/TaskViews/TaskListView.h"
#include "app/Views/TaskViews/TaskStyleSwitch.h"
#include "app/Views/TaskViews/TaskViewParts.h"
#include "app/Widgets/ResizeHandle.h"
#include "core/Foundation/Defaults.h"
#include "core/Foundation/Json.h"
#include "core/Tasks/TaskFile.h"
#include "tests/support/WidgetPicture.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTextDocumentFragment>
#include <unistd.h>

using namespace mirovanti;
using test::waitUntil;

namespace {

class TaskPane : public test::WorkspaceFixture {
protected:
    void SetUp() override
    {
        test::WorkspaceFixture::SetUp();
        // The delays are shared between tests. Resetting them here undoes what an earlier one set,
        // such as the reload delay of an hour in the test about simultaneous changes.
        TaskStore::delays() = {};
        // Tests begin with no engine, so the planner cannot run until installEngine(true) is
        // called.
        EngineAvailability::install(test::panelChatEngines({}));
    }
    void TearDown() override
    {
        // An open menu would still hold the mouse and keyboard when the next test starts. Popups
        // can be nested, hence the loop until none is active.
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        test::WorkspaceFixture::TearDown();
        // Stores and chats are kept outside the fixture, by project, so they have to be dropped by
        // hand once the view is gone.
        TaskStore::forget(projectID);
        AgentChat::forgetAll();
        EngineAvailability::install(
            test::panelChatEngines({HarnessProvider::claude, HarnessProvider::codex, HarnessProvider::gemini}));
        // One test takes away write permission on the folder. Should it stop at a failed
        // assertion, its own restoring line is skipped and this one makes the folder writable
        // again.
        QFile::setPermissions(folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCoreApplication::processEvents();
    }

    // The project's workspace in Tasks mode, as Ctrl+Shift+K leaves it.
    TaskPaneView& showPane(QSize size = {1100, 640})
    {
        makeProject({}, PaneLayout::single, ProjectViewMode::tasks);
        show(false);
        view->resize(size);
        // Failures here are EXPECTs because GoogleTest's ASSERT macros return without a value and
        // cannot be used in a function that returns a reference.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        TaskPaneView* pane = nullptr;
        // The pane may be built only once events run, so it is searched for until it turns up.
        EXPECT_TRUE(waitUntil([&] { return (pane = view->findChild<TaskPaneView*>()) != nullptr; }));
        QCoreApplication::processEvents();
        return *pane;
    }
    // Once its board has answered: before that it refuses edits.
    TaskStore& tasks() { return test::answeredStore(current()); }
    QString boardFolder() const { return folder() + QStringLiteral("/.mirovanti/tasks"); }

    // The planner on an engine as asked, its starts recorded.
    void installEngine(bool available)
    {
        // Replaces the whole set of engines: either Claude alone or none. The scripted turns are
        // attached to this project's planner chat afterwards, so that a prompt sent there is
        // recorded in turns.started and answered by turns.feed.
        EngineAvailability::install(test::panelChatEngines(available ? std::vector {HarnessProvider::claude}
                                                                      : std::vector<HarnessProvider> {}));
        turns.attach(AgentChat::chat(AgentChat::Context::planner(projectID)));
    }
    // The prompts the planner's engine was given, in order.
    QStringList sent() const
    {
        // Reads the chat's transcript and keeps the user's rows, leaving out answers and tool
        // calls. The size of the list is therefore the number of prompts.
        QStringList prompts;
        for (const BrisentaItem& row : AgentChat::chat(AgentChat::Context::planner(projectID)).transcript().items())
            if (row.kind == BrisentaItem::Kind::userMessage)
                prompts << row.text;
        return prompts;
    }

    // Sends the press, move and release straight to the handle, so the pointer may travel far
    // outside it. A negative dx goes left: with -40 the pointer moves from x 5 to x -35.
    static void drag(QWidget* handle, int dx)
    {
        const QPointF from(5, 10);
        QMouseEvent press(QEvent::MouseButtonPress, from, handle->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                          {});
        QApplication::sendEvent(handle, &press);
        const QPointF to(5 + dx, 10);
        // A move is caused by no button, but the left one is still held; Qt keeps these apart as
        // button and buttons. In the release below it is the other way round.
        QMouseEvent move(QEvent::MouseMove, to, handle->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(handle, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, handle->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                            {});
        QApplication::sendEvent(handle, &release);
    }
    static void click(QWidget* widget)
    {
        // A failed ASSERT leaves this helper and not the calling test, which goes on with its next
        // line.
        ASSERT_TRUE(widget);
        // Pending layout is settled first, so that the centre is taken from the widget's current
        // size.
        QCoreApplication::processEvents();
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    // Null when the menu has no entry with exactly this text.
    static QAction* menuAction(QMenu* menu, const QString& text)
    {
        for (QAction* action : menu->actions())
            if (action->text() == text)
                return action;
        return nullptr;
    }
    QByteArray mcpBytes() const
    {
        QFile file(folder() + QStringLiteral("/.mcp.json"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    }

    test::ScriptedTurns turns;
};

} // namespace

TEST_F(TaskPane, FirstShowTheListFinishedTasksAndThePlannerAt320WithTheHandleWithinItsBounds)
{
    TaskPaneView& pane = showPane();
    EXPECT_EQ(pane.style(), TaskViewStyle::list);
    EXPECT_FALSE(pane.hidesDone());
    EXPECT_TRUE(pane.showsPlanner());
    EXPECT_TRUE(pane.plannerView()->isVisible());
    EXPECT_EQ(pane.plannerView()->width(), 320);
    EXPECT_TRUE(pane.emptyState()->isVisible()) << "a board without phases shows the start screen";
    EXPECT_FALSE(pane.progress()->isVisible());
    EXPECT_FALSE(pane.banner()->isVisible());
    // Opening the pane with its default values must not store them.
    EXPECT_FALSE(Defaults::standard().contains(TaskViewSettings::plannerWidthKey)) << "nothing written unchanged";

    // The planner lies to the right of its handle, so moving left by 40 takes it from 320 to 360.
    drag(pane.plannerHandle(), -40);
    EXPECT_EQ(pane.plannerWidth(), 360) << "dragging left widens";
    EXPECT_EQ(Defaults::standard().storedDouble(TaskViewSettings::plannerWidthKey), 360);
    // 360 + 900 would be 1260 and is held at 560. The next drag would lead to 560 - 900 = -340 and
    // is held at 260.
    drag(pane.plannerHandle(), -900);
    EXPECT_EQ(pane.plannerWidth(), 560);
    drag(pane.plannerHandle(), 900);
    EXPECT_EQ(pane.plannerWidth(), 260);
    // The stored width changes at once, but the widget takes it on with the next layout.
    QCoreApplication::processEvents();
    EXPECT_EQ(pane.plannerView()->width(), 260);

    // Every setting is written as it changes.
    click(pane.addTaskButton());
    // With a task on the board the start screen gives way to the list, so there is a style to
    // switch from.
    ASSERT_TRUE(waitUntil([&] { return pane.listView() != nullptr; }));
    // The switch is one widget that draws its segments, so the click has to be aimed at the
    // rectangle of the wanted one.
    QTest::mouseClick(pane.styleSwitch(), Qt::LeftButton, {},
                      pane.styleSwitch()->segmentRect(TaskViewStyle::board).center());
    EXPECT_EQ(Defaults::standard().storedString(TaskViewSettings::paneStyleKey), QStringLiteral("board"));
    // The views replace each other: once the board is there, the list is gone.
    EXPECT_TRUE(pane.boardView());
    EXPECT_FALSE(pane.listView());
    click(pane.hideDoneButton());
    EXPECT_EQ(Defaults::standard().storedBool(TaskViewSettings::paneHidesDoneKey), true);
    // The tooltip names what the next click will do, so with finished tasks hidden it offers to
    // show them.
    EXPECT_EQ(pane.hideDoneButton()->toolTip(), QStringLiteral("Show finished tasks"));
    EXPECT_EQ(pane.hideDoneButton()->symbolName(), QStringLiteral("eye.slash"));
    click(pane.plannerButton());
    EXPECT_EQ(Defaults::standard().storedBool(TaskViewSettings::showsPlannerKey), false);
    EXPECT_FALSE(pane.plannerView()->isVisible());
    EXPECT_FALSE(Defaults::standard().contains(QStringLiteral("harnessTasksMode"))) << "the card's keys are its own";
}

// A goal of a megabyte (a file edited by hand) is measured and shown in its
// tooltip cut, not laid out whole on every resize.
TEST_F(TaskPane, AMegabyteGoalHasItsTooltipCut)
{
    TaskPaneView& pane = showPane();
    // 1 << 20 is 1,048,576 letters after "Ship ". The phase is added because a board without one
    // stays on the start screen.
    tasks().setGoal(QStringLiteral("Ship ") + QString(1 << 20, u'g'));
    tasks().addPhase(QStringLiteral("Start"));
    pane.resize(900, 640);
    QCoreApplication::processEvents();
    // The tooltip is rich text. Turning it back into plain text keeps markup out of the length
    // that is compared.
    const QString tip = QTextDocumentFragment::fromHtml(pane.goalField()->toolTip()).toPlainText();
    EXPECT_TRUE(tip.startsWith(QStringLiteral("Ship ggg"))) << tip.left(40).toStdString();
    // The one extra character is the ellipsis that marks the cut.
    EXPECT_LE(tip.size(), TaskPaneView::goalToolTipLimit + 1);
    EXPECT_TRUE(tip.endsWith(u'\u2026'));
    test::saveWidgetPictures(pane, QStringLiteral("task-pane-long-goal"));
}

TEST_F(TaskPane, NewTaskMakesABacklogTaskAndShowsTheListWithItsDetail)
{
    TaskPaneView& pane = showPane();
    click(pane.newTaskButton());
    const TaskPlan& plan = tasks().plan();
    // The board had no phase to put the task in, so one called Backlog was made along with it.
    ASSERT_EQ(plan.phases.size(), 1u);
    EXPECT_EQ(plan.phases[0].title, QStringLiteral("Backlog"));
    ASSERT_EQ(plan.phases[0].tasks.size(), 1u);
    EXPECT_EQ(plan.phases[0].tasks[0].title, QStringLiteral("New task"));
    EXPECT_EQ(tasks().selectedTaskID(), plan.phases[0].tasks[0].id);
    EXPECT_FALSE(pane.emptyState()->isVisible());
    ASSERT_TRUE(pane.listView());
    // The task is selected at once, while its detail view may follow later.
    EXPECT_TRUE(waitUntil([&] { return pane.listView()->detail() != nullptr; }));
    EXPECT_TRUE(pane.progress()->isVisible());
    EXPECT_EQ(pane.progress()->toolTip(), QStringLiteral("0 of 1 tasks done"));
}

TEST_F(TaskPane, ThePlannerGetsThePlanPromptAndTheBreakDownWithTheBoardAsContext)
{
    TaskPaneView& pane = showPane();
    EXPECT_FALSE(pane.planButton()->isEnabled()) << "no engine for the planner";
    installEngine(false);
    // Each installEngine is followed by a click on the planner button before the Plan button is
    // read. The planner starts open, so this click closes it, the one after the second install
    // opens it, and the third closes it again for the next check.
    click(pane.plannerButton());
    EXPECT_FALSE(pane.planButton()->isEnabled());
    installEngine(true);
    click(pane.plannerButton());
    EXPECT_TRUE(pane.planButton()->isEnabled()) << "an engine resolves";

    click(pane.plannerButton());
    ASSERT_FALSE(pane.showsPlanner());
    click(pane.planButton());
    EXPECT_TRUE(pane.showsPlanner()) << "the panel opens";
    ASSERT_EQ(sent().size(), 1);
    ASSERT_EQ(turns.started.size(), 1u);
    // What the engine received and what the transcript shows must be the same text, context block
    // included.
    EXPECT_EQ(turns.started[0].initialPrompt, sent()[0]);
    EXPECT_TRUE(sent()[0].startsWith(QStringLiteral("<plan-context>\nProject: App \u2014 ")));
    EXPECT_TRUE(sent()[0].contains(QStringLiteral("\nThe board is empty.\n</plan-context>\n\n")));
    EXPECT_TRUE(sent()[0].endsWith(QStringLiteral(
        "Read App \u2014 the README, the manifests, the source layout \u2014 then set a goal and lay the work out in "
        "phases with `plan_write`, grounded in the files that actually exist.")));
    // A scripted answer, then the end of the turn, so that the planner has finished before Break
    // Down asks again.
    turns.feed(test::ClaudeLines::says(QStringLiteral("m1"), QStringLiteral("Laid out in two phases.")));
    turns.feed(test::ClaudeLines::done());
    EXPECT_EQ(&pane.plannerView()->chat(), &AgentChat::chat(AgentChat::Context::planner(projectID)));
    EXPECT_EQ(pane.plannerView()->shownTint(), systemColor(current().tint, pane.plannerView()->palette()))
        << "in the project's tint";
    // Two rows: the prompt and the answer to it.
    ASSERT_EQ(pane.plannerView()->rows().size(), 2u);
    EXPECT_EQ(pane.plannerView()->rows().back()->shownText(), QStringLiteral("Laid out in two phases."));

    const QString phase = tasks().addPhase(QStringLiteral("Start"));
    const std::optional<QString> id = tasks().addTask(phase, QStringLiteral("Title"));
    // The ID is made from places: the first task of the first phase is T1.1.
    ASSERT_EQ(id, QStringLiteral("T1.1"));
    ASSERT_TRUE(waitUntil([&] { return pane.listView() != nullptr; }));
    // The planner is closed again so that opening it can be credited to Break Down.
    click(pane.plannerButton());
    ASSERT_FALSE(pane.showsPlanner());
    QMenu* menu = pane.listView()->openRowMenu(*id, QPoint(10, 10));
    menuAction(menu, QStringLiteral("Break Down"))->trigger();
    EXPECT_TRUE(pane.showsPlanner());
    // Break Down also selects the task, which is how the "Selected task" line gets into the
    // context checked below.
    EXPECT_EQ(tasks().selectedTaskID(), *id);
    ASSERT_EQ(sent().size(), 2);
    EXPECT_TRUE(sent()[1].contains(QStringLiteral("\nSelected task: T1.1 \"Title\" \u2014 todo, 0 steps, 0 checks\n")));
    EXPECT_TRUE(sent()[1].endsWith(QStringLiteral(
        "Break T1.1 \u2014 \"Title\" \u2014 down: add its steps with `subtask_add`, and use `task_update` for the "
        "acceptance checks and the files it touches. Leave its id, title and status alone.")));
}

TEST_F(TaskPane, AnUnreadableBoardShowsTheBannerAndRefusesNewTasksUntilItReads)
{
    // The broken file is in place before the pane opens, so the first reading of the board already
    // meets it. A lone brace is JSON that breaks off.
    QDir().mkpath(folder() + QStringLiteral("/.mirovanti/tasks"));
    QFile broken(folder() + QStringLiteral("/.mirovanti/tasks/T1.1.json"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("{");
    broken.close();
    TaskPaneView& pane = showPane();
    ASSERT_TRUE(waitUntil([&] { return pane.banner()->isVisible(); }));
    const QStringList texts = [&] {
        QStringList shown;
        for (TaskText* text : pane.banner()->findChildren<TaskText*>())
            shown << text->text();
        return shown;
    }();
    EXPECT_TRUE(texts.contains(QStringLiteral(".mirovanti/tasks/ couldn't be read \u2014 nothing will be saved until it can.")));
    EXPECT_TRUE(pane.bannerReason()->text().contains(QStringLiteral("T1.1.json"))) << pane.bannerReason()->text().toStdString();
    EXPECT_EQ(pane.tryAgainButton()->text(), QStringLiteral("Try Again"));

    // Both ways of adding a task are tried. Neither may touch the plan, since the files behind it
    // are not known.
    click(pane.newTaskButton());
    click(pane.addTaskButton());
    EXPECT_TRUE(tasks().plan().phases.empty());
    EXPECT_FALSE(tasks().selectedTaskID());

    ASSERT_TRUE(broken.remove());
    click(pane.tryAgainButton());
    EXPECT_TRUE(waitUntil([&] { return !pane.banner()->isVisible(); }));
    click(pane.newTaskButton());
    // One task and not three: the two clicks refused earlier were dropped and not kept for later.
    EXPECT_EQ(tasks().plan().totalCount(), 1);
}

TEST_F(TaskPane, AChangeMadeHereAndElsewhereAtOnceIsSaidUntilDismissed)
{
    // No reload of the change on disk: it meets the edit at the edit's write.
    TaskStore::delays().reloadMs = 3'600'000;
    TaskPaneView& pane = showPane();
    TaskStore& store = tasks();
    const QString task = *store.addTaskAnywhere(QStringLiteral("Alpha"));
    // Saving first gives the file and the store the same starting title, "Alpha", against which
    // both later changes count as edits.
    ASSERT_TRUE(test::finished(store.saveNow()));
    EXPECT_FALSE(pane.noticeBanner()->isVisible());

    // A separate TaskFile writes to the folder behind the store's back, as another program would.
    TaskFile(folder()).update([&](TaskPlan& plan) {
        plan.updateTask(task, [](ProjectTask& edited) { edited.title = QStringLiteral("Theirs"); });
    });
    // The store still holds "Alpha" when it is edited. Its save then finds "Theirs" on disk and
    // "Ours" in memory, keeps "Ours" and leaves a notice about the clash.
    store.update(task, [](ProjectTask& edited) { edited.title = QStringLiteral("Ours"); });
    ASSERT_TRUE(test::finished(store.saveNow()));
    ASSERT_TRUE(waitUntil([&] { return pane.noticeBanner()->isVisible(); }));
    EXPECT_EQ(pane.noticeText()->text(),
        task + QStringLiteral(" \u201COurs\u201D: the title changed here and elsewhere; kept the change made here."));
    EXPECT_EQ(TaskFile(folder()).read().task(task)->title, QStringLiteral("Ours"));

    click(pane.dismissNoticesButton());
    EXPECT_TRUE(waitUntil([&] { return !pane.noticeBanner()->isVisible(); }));
    // Dismissing empties the store's list of notices as well as hiding the banner.
    EXPECT_TRUE(store.notices().isEmpty());
}

TEST_F(TaskPane, TheToolsToggleWritesBothServersAndShowsTheFilesRealState)
{
    TaskPaneView& pane = showPane();
    EXPECT_FALSE(pane.toolsInTerminals());
    QMenu* menu = pane.openOptionsMenu();
    QAction* tools = menuAction(menu, QStringLiteral("Tasks Tools in Terminal Sessions"));
    ASSERT_TRUE(tools);
    EXPECT_FALSE(tools->isChecked());
    tools->trigger();
    EXPECT_TRUE(pane.toolsInTerminals());
    // Read from the file on disk and not from the pane, so the check covers what a terminal
    // session would find there. Both servers are started from the same executable.
    const Json written = Json::parse(mcpBytes().toStdString());
    const QString executable = TasksMCPConfig::executablePath();
    EXPECT_TRUE(QFileInfo(executable).isAbsolute());
    EXPECT_EQ(written["mcpServers"]["tasks"]["command"].get<std::string>(), executable.toStdString());
    EXPECT_EQ(written["mcpServers"]["memory"]["command"].get<std::string>(), executable.toStdString());
    menu->close();

    // The menu is opened afresh, so its check mark has to reflect the file written a moment ago.
    menu = pane.openOptionsMenu();
    tools = menuAction(menu, QStringLiteral("Tasks Tools in Terminal Sessions"));
    EXPECT_TRUE(tools->isChecked());
    tools->trigger();
    // Switching off takes both servers out, and a file left with nothing else in it is deleted.
    EXPECT_FALSE(pane.toolsInTerminals());
    EXPECT_FALSE(QFile::exists(folder() + QStringLiteral("/.mcp.json"))) << "nothing else was in it";
    menu->close();

    // Files it cannot change stay as they are, and the toggle stays off. Permissions bind
    // no one running as root: the read-only folder is then left out.
    for (const bool readOnlyFolder : {false, true}) {
        if (readOnlyFolder && ::geteuid() == 0)
            continue;
        if (readOnlyFolder) {
            QFile::remove(folder() + QStringLiteral("/.mcp.json"));
            ASSERT_TRUE(QFile::setPermissions(folder(), QFile::ReadOwner | QFile::ExeOwner));
        } else {
            QFile file(folder() + QStringLiteral("/.mcp.json"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("nope");
        }
        const QByteArray before = mcpBytes();
        menu = pane.openOptionsMenu();
        menuAction(menu, QStringLiteral("Tasks Tools in Terminal Sessions"))->trigger();
        EXPECT_FALSE(pane.toolsInTerminals()) << readOnlyFolder;
        EXPECT_EQ(mcpBytes(), before) << readOnlyFolder;
        menu->close();
    }
    // The board is saved into this folder further down, so it has to be writable again.
    QFile::setPermissions(folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    menu = pane.openOptionsMenu();
    menuAction(menu, QStringLiteral("Copy MCP Config"))->trigger();
    const Json copied = Json::parse(QApplication::clipboard()->text().toStdString());
    // The copied arguments carry the project's folder, which ties the server to this project
    // wherever the text is pasted.
    EXPECT_EQ(copied["mcpServers"]["tasks"]["args"].dump(),
              Json::array({"--mcp", "--project", folder().toStdString()}).dump());
    EXPECT_TRUE(menuAction(menu, QStringLiteral("Show .mirovanti/tasks/ in File Manager")));
    EXPECT_TRUE(menuAction(menu, QStringLiteral("Reload From Disk")));
    menu->close();

    // The board's folder is shown once the pool has found it.
    tasks().addTaskAnywhere(QStringLiteral("Stored"));
    ASSERT_TRUE(test::finished(tasks().saveNow()));
    menu = pane.openOptionsMenu();
    QAction* reveal = menuAction(menu, QStringLiteral("Show .mirovanti/tasks/ in File Manager"));
    ASSERT_TRUE(reveal);
    EXPECT_TRUE(waitUntil([&] { return reveal->isEnabled(); }));
    menu->close();
}

TEST_F(TaskPane, ATasksFileOpensInTheEditorOnlyWhenItIsInsideTheProject)
{
    QDir(folder()).mkpath(QStringLiteral("src"));
    QFile source(folder() + QStringLiteral("/src/a.c"));
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.close();
    showPane();
    // The entries cover a path inside the project that does not exist, two that climb out of it
    // and an absolute one elsewhere. For each, no file may open and the project must stay in Tasks
    // mode.
    for (const QString& entry : {QStringLiteral("src/missing.c"), QStringLiteral("../x"),
                                 QStringLiteral("../../etc/passwd"), QStringLiteral("/etc/hosts")}) {
        TaskPaneView::openFile(store, current(), entry);
        EXPECT_TRUE(current().editorFiles.isEmpty()) << entry.toStdString();
        EXPECT_EQ(current().viewMode, ProjectViewMode::tasks) << entry.toStdString();
    }
    TaskPaneView::openFile(store, current(), QStringLiteral("src/a.c"));
    EXPECT_EQ(current().selectedEditorFile, folder() + QStringLiteral("/src/a.c"));
    EXPECT_EQ(current().viewMode, ProjectViewMode::editor);

    // Mode and file are put back first, so that the absolute path has to open the file anew and
    // cannot pass on what the relative one left behind.
    store.setViewMode(ProjectViewMode::tasks, projectID);
    store.closeEditorFile(folder() + QStringLiteral("/src/a.c"), projectID);
    TaskPaneView::openFile(store, current(), folder() + QStringLiteral("/src/a.c"));
    EXPECT_EQ(current().selectedEditorFile, folder() + QStringLiteral("/src/a.c")) << "an absolute path inside opens";
}

TEST_F(TaskPane, Pictures)
{
    TaskPaneView& pane = showPane({1180, 640});
    test::saveWidgetPictures(*view, QStringLiteral("task-pane-start"));

    tasks().setGoal(QStringLiteral("A calm, fast workbench for the agents"));
    const QString first = tasks().addPhase(QStringLiteral("Foundations"));
    for (const QString& title : {QStringLiteral("Read the board files"), QStringLiteral("Watch the folder"),
                                 QStringLiteral("Save 0.4 s after the last edit")})
        tasks().addTask(first, title);
    const QString second = tasks().addPhase(QStringLiteral("Views"));
    tasks().addTask(second, QStringLiteral("List and board"));
    // IDs follow phase and place, so these are the first two tasks of Foundations. One is done,
    // one under way and the rest still to do, which puts the different states in one picture.
    tasks().setStatus(TaskStatus::done, QStringLiteral("T1.1"));
    tasks().setStatus(TaskStatus::doing, QStringLiteral("T1.2"));
    installEngine(true);
    AgentChat::chat(AgentChat::Context::planner(projectID)).ask(QStringLiteral("Read the board, then bring it up to date."));
    turns.feed(test::ClaudeLines::tool(QStringLiteral("t1"), QStringLiteral("Read"), {{"file_path", "/app/README.md"}}));
    turns.feed(test::ClaudeLines::says(QStringLiteral("m1"), QStringLiteral("T1.2 is under way; the rest waits on it.")));
    turns.feed(test::ClaudeLines::done());
    ASSERT_TRUE(waitUntil([&] { return pane.listView() != nullptr; }));
    test::saveWidgetPictures(*view, QStringLiteral("task-pane-list-wide"));
    view->resize(760, 560);
    test::saveWidgetPictures(*view, QStringLiteral("task-pane-list-narrow"));

    QFile broken(boardFolder() + QStringLiteral("/T1.3.json"));
    // Waiting edits are written out first; a later save could otherwise replace the broken file
    // with a good one.
    ASSERT_TRUE(test::finished(tasks().saveNow()));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("{");
    broken.close();
    // The board is read again on purpose and waited for, so the banner can be checked directly on
    // the next line.
    ASSERT_TRUE(test::finished(tasks().load()));
    ASSERT_TRUE(pane.banner()->isVisible());
    view->resize(1180, 640);
    test::saveWidgetPictures(*view, QStringLiteral("task-pane-unreadable"));
}

TEST_F(TaskPane, ANewTasksTitleTakesTheKeyboard)
{
    TaskPaneView& pane = showPane();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    click(pane.newTaskButton());
    ASSERT_TRUE(waitUntil([&] { return pane.listView()->detail() != nullptr; }));
    // The detail view appears first and its title field may get the focus a little later, so the
    // two are awaited separately.
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == pane.listView()->detail()->titleField(); }));
}

// The pane as the least window leaves it, with the project list open and closed: whatever width the planner
// gets, its invitation, examples and rows wrap inside it and none runs past its right edge.
TEST_F(TaskPane, ThePlannersContentStaysInsideItsColumnAtTheLeastWindowSize)
{
    TaskPaneView& pane = showPane();
    AgentChatView* planner = pane.plannerView();
    // What of the planner runs past its right edge, and by how far.
    const auto pastTheEdge = [&] {
        QStringList past;
        for (const QWidget* child : planner->findChildren<QWidget*>()) {
            if (!child->isVisible())
                continue;
            // The child's right edge in the planner's coordinates, however deeply it is nested. A
            // child at x 250 with a width of 80 ends at 330; in a column of 320 it is reported as
            // 10 too far, while one ending at exactly 320 fits.
            const int right = child->mapTo(planner, QPoint(child->width(), 0)).x();
            if (right > planner->width())
                past << QStringLiteral("%1 \"%2\" by %3")
                            .arg(QLatin1String(child->metaObject()->className()),
                                 child->property("text").toString().left(30))
                            .arg(right - planner->width());
            // A wrapped text shows all its lines.
            const auto* label = qobject_cast<const QLabel*>(child);
            // A label that wraps needs more height as it gets narrower. Being lower than its text
            // needs at the current width means that lines are cut off.
            if (label && label->wordWrap() && label->height() < label->heightForWidth(label->width()))
                past << QStringLiteral("\"%1\" cut below").arg(label->text().left(30));
        }
        return past;
    };
    const auto checkAt = [&](const QString& step) {
        // The narrower window goes with the picture named for the open list, the wider with the
        // closed one.
        for (const auto& [size, list] : {std::pair {QSize(522, 539), "list-open"}, {QSize(832, 539), "list-closed"}}) {
            view->resize(size);
            // Layout settles over several events, so the check is repeated until nothing sticks
            // out. On failure the list is built again for the message and names the widgets still
            // at fault.
            EXPECT_TRUE(waitUntil([&] { return planner->isVisible() && pastTheEdge().isEmpty(); }))
                << step.toStdString() << " at " << size.width() << ": "
                << pastTheEdge().join(QStringLiteral(", ")).toStdString() << " (column " << planner->width() << ")";
            test::saveWidgetPictures(*view, QStringLiteral("task-pane-least-%1-%2").arg(step, QLatin1String(list)));
        }
    };
    // Without example buttons the first check would pass with nothing of them to measure.
    ASSERT_FALSE(planner->exampleButtons().isEmpty());
    checkAt(QStringLiteral("examples"));

    installEngine(true);
    AgentChat::chat(AgentChat::Context::planner(projectID))
        .ask(QStringLiteral("Read the project and plan the work in phases, grounded in the files that exist."));
    turns.feed(test::ClaudeLines::tool(QStringLiteral("t1"), QStringLiteral("Read"), {{"file_path", "/app/README.md"}}));
    turns.feed(test::ClaudeLines::says(QStringLiteral("m1"), QStringLiteral("The board now has three phases.")));
    turns.feed(test::ClaudeLines::done());
    // The prompt, the tool call and the answer make three rows, so the second check measures the
    // different kinds of row together.
    ASSERT_TRUE(waitUntil([&] { return planner->rows().size() >= 3; }));
    checkAt(QStringLiteral("conversation"));
}
