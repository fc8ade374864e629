/*
 * Exercises the task card of a session's pane by clicking and typing into shown widgets and
 * comparing the result with the task store, the saved defaults and the project's folder. The
 * fixture makes cards bound to two of its own flags and reaches the board through a store that has
 * already answered. A change goes in through the card, the store, a file on disk or a separate
 * server process, and the tests then read what the card shows and what the store holds. Stores,
 * chats, defaults and open panels outlive a single card, so the fixture and some tests put them
 * back by hand.
 */
#include "tests/app/Workspace/WorkspaceFixture.h"

#include "app/PanelChat/AgentChat.h"
#include "tests/support/AnsweredBoard.h"
#include "tests/support/QueuedWork.h"
#include "tests/support/ScriptedPanelChat.h"
#include "app/Harness/Session/HarnessPanels.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Style/SystemStyle.h"
#include "app/Tasks/TaskStore.h"
#include "core/Host/HostFiles.h"
#include "app/Tasks/TaskViewSettings.h"
#include "app/Views/SessionPane/PanelCard.h"
#include "app/Views/TaskPane/HarnessTasksPanel.h"
#include "app/Views/TaskPane/TaskPaneButtons.h"
#include "app/Views/TaskPane/TaskPaneView.h"
#include "app/Views/TaskViews/TaskBoardView.h"
#include "app/Views/TaskViews/TaskDetailView.h"
#include "app/Views/TaskViews/TaskListView.h"
#include "app/Views/TaskViews/TaskStyleSwitch.h"
#include "app/Views/TaskViews/TaskViewParts.h"
#include "app/Views/TerminalCard/SideCardFrame.h"
#include "app/Widgets/SymbolButton.h"
#include "core/Foundation/Defaults.h"
#include "tests/support/MCPProcess.h"
#include "tests/support/WidgetPicture.h"

#include <QMenu>
#include <QApplication>
#include <QTest>

using namespace mirovanti;
using test::waitUntil;

namespace {

// Owns the cards a test shows and the flags they are bound to. The cards capture this object and
// hold its store, so they must be gone before either is.
class TasksCard : public test::WorkspaceFixture {
protected:
    void SetUp() override
    {
        test::WorkspaceFixture::SetUp();
        // Assigns freshly initialised delays before the project exists, so timings changed by an
        // earlier test don't carry over into this board's first read.
        TaskStore::delays() = {};
        makeProject({});
    }
    void TearDown() override
    {
        // The order matters: cards go while the store and the flags they are bound to are still
        // there, then the base fixture, and after that the shared task store and chats are
        // forgotten. The last processEvents runs what these steps left queued, so it doesn't run
        // in the next test.
        cards.clear();
        test::WorkspaceFixture::TearDown();
        TaskStore::forget(projectID);
        AgentChat::forgetAll();
        QCoreApplication::processEvents();
    }

    // Makes a card on the current project and returns a reference that stays good until cards is
    // cleared. Every card made here reads and writes the same two flags, so folding one changes
    // what the others read as well.
    HarnessTasksPanel& showCard(QSize size = {360, 460})
    {
        auto card = std::make_unique<HarnessTasksPanel>(store, current(),
                                                        PanelBinding {[this] { return expanded; },
                                                                      [this](bool open) { expanded = open; }},
                                                        PanelBinding {[this] { return wide; },
                                                                      [this](bool value) { wide = value; }});
        card->resize(size);
        card->show();
        // EXPECT rather than ASSERT, because ASSERT returns without a value and can't be used in a
        // function that returns a reference.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(card.get()));
        cards.push_back(std::move(card));
        QCoreApplication::processEvents();
        return *cards.back();
    }
    // Once its board has answered: before that it refuses edits.
    TaskStore& tasks() { return test::answeredStore(current()); }

    // Events are processed before the click so that a pending layout has given the widget its
    // final size, and again after it so that queued reactions have run when the caller looks. A
    // null widget fails the test but returns from this helper alone; the caller goes on.
    static void click(QWidget* widget)
    {
        ASSERT_TRUE(widget);
        QCoreApplication::processEvents();
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        QCoreApplication::processEvents();
    }
    // Lists the tooltips of the buttons that are visible within the card, in the order
    // findChildren yields them. Hidden buttons are left out, so the list tells which form the
    // header has at that moment.
    static QStringList headerTips(HarnessTasksPanel& card)
    {
        QCoreApplication::processEvents();
        QStringList tips;
        for (auto* button : card.frame()->headerWidget()->findChildren<SymbolButton*>())
            if (button->isVisibleTo(&card))
                tips << button->toolTip();
        return tips;
    }
    // Clicks the row of a task in the card's list.
    static void clickRow(HarnessTasksPanel& card, const QString& taskID)
    {
        ASSERT_TRUE(card.listView());
        // The wait's condition assigns row as it tests it, so the pointer is set once the wait
        // succeeds. A row may not exist yet right after the board changes.
        TaskRowLine* row = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (row = card.listView()->row(taskID)) != nullptr; }));
        QCoreApplication::processEvents();
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() / 2));
        // Waits for the detail, so callers may use detailView() straight away when this helper
        // succeeds.
        ASSERT_TRUE(waitUntil([&] { return card.detailView() != nullptr; }));
    }

    // Backing values of the card's two bindings: the card starts unfolded and at its normal width.
    bool expanded = true;
    bool wide = false;
    // Held by pointer so that a growing vector moves the pointers and not the widgets; references
    // from showCard stay good when a second card is added.
    std::vector<std::unique_ptr<HarnessTasksPanel>> cards;
};

} // namespace

TEST_F(TasksCard, AnEmptyBoardShowsNoTasksYetAndNewTaskOpensABacklogTask)
{
    HarnessTasksPanel& card = showCard();
    EXPECT_FALSE(card.errorStrip()->isVisible());
    ASSERT_TRUE(card.emptyState());
    EXPECT_TRUE(card.emptyState()->isVisible());
    QStringList texts;
    for (TaskText* text : card.emptyState()->findChildren<TaskText*>())
        texts << text->text();
    EXPECT_EQ(texts, QStringList {QStringLiteral("No tasks yet")});
    EXPECT_EQ(card.emptyNewTaskButton()->text(), QStringLiteral("New task"));
    // The comparison is exact, so it also pins the order of the buttons and that no back button
    // shows while there is no detail.
    EXPECT_EQ(headerTips(card), (QStringList {QStringLiteral("Hide finished tasks"), QStringLiteral("New task"),
                                              QStringLiteral("Give Tasks most of the pane"), QStringLiteral("Fold away")}));
    EXPECT_EQ(HarnessTasksPanel::openCount(tasks().plan()), 0);

    // The board has no phase at this point, so the new task needs one made for it; the checks
    // below expect a phase titled "Backlog" holding that one task.
    click(card.emptyNewTaskButton());
    const TaskPlan& plan = tasks().plan();
    ASSERT_EQ(plan.phases.size(), 1u);
    EXPECT_EQ(plan.phases[0].title, QStringLiteral("Backlog"));
    ASSERT_EQ(plan.phases[0].tasks.size(), 1u);
    EXPECT_EQ(plan.phases[0].tasks[0].title, QStringLiteral("New task"));
    EXPECT_EQ(plan.phases[0].tasks[0].status, TaskStatus::todo);
    ASSERT_TRUE(card.detailView());
    EXPECT_EQ(card.detailView()->taskID(), plan.phases[0].tasks[0].id);
    EXPECT_FALSE(card.detailView()->isFramed());
    EXPECT_EQ(card.titleText()->text(), QStringLiteral("New task"));
    // The store's selection belongs to the tasks pane. Opening a detail in the card must not move
    // it, or the pane would jump along with the card.
    EXPECT_FALSE(tasks().selectedTaskID()) << "the card's selection is its own";

    // "New task" while a detail shows replaces it with the new task's.
    click(card.newTaskButton());
    ASSERT_EQ(tasks().plan().totalCount(), 2);
    // The second task joins the existing phase at index 1 instead of starting another one, and the
    // detail moves from the first task to it.
    EXPECT_EQ(card.detailView()->taskID(), tasks().plan().phases[0].tasks[1].id);
    click(card.backButton());
    // List and detail replace each other: the accessor of the view that isn't up returns null,
    // which other tests use to tell which one shows.
    EXPECT_TRUE(card.listView());
    EXPECT_FALSE(card.detailView());
}

TEST_F(TasksCard, TheOpenCountLeavesFinishedTasksOut)
{
    const QString phase = tasks().addPhase(QStringLiteral("Work"));
    for (const auto& [title, status] : {std::pair {QStringLiteral("a"), TaskStatus::done},
                                        {QStringLiteral("b"), TaskStatus::blocked}, {QStringLiteral("c"), TaskStatus::todo}})
        tasks().setStatus(status, *tasks().addTask(phase, title));
    // Three tasks less the done one gives 2; the blocked task still counts as open.
    EXPECT_EQ(HarnessTasksPanel::openCount(tasks().plan()), 2);

    // With only finished tasks hidden, the list still shows, not the empty state.
    Defaults::standard().setValue(TaskViewSettings::cardHidesDoneKey, true);
    // Ids are the phase's number and the task's number in it, so T1.2 and T1.3 are "b" and "c".
    // What stays is "a", which is done and therefore hidden: a board with one task and no visible
    // row.
    tasks().removeTask(QStringLiteral("T1.2"));
    tasks().removeTask(QStringLiteral("T1.3"));
    HarnessTasksPanel& card = showCard();
    EXPECT_TRUE(card.listView());
    EXPECT_FALSE(card.emptyState());
    EXPECT_EQ(card.hideDoneButton()->toolTip(), QStringLiteral("Show finished tasks"));
}

TEST_F(TasksCard, ARowOpensItsDetailAndATaskDeletedByAnAgentGoesBackToTheList)
{
    const QString phase = tasks().addPhase(QStringLiteral("Work"));
    const QString id = *tasks().addTask(phase, QStringLiteral("Agent's target"));
    tasks().addTask(phase, QStringLiteral("Stays"));
    // The server below is a process of its own and finds the board in the project's folder, so the
    // tasks must be on disk before it starts; otherwise it would have no such id to delete.
    ASSERT_TRUE(test::finished(tasks().saveNow()));
    HarnessTasksPanel& card = showCard();
    clickRow(card, id);
    EXPECT_EQ(card.detailView()->taskID(), id);
    EXPECT_FALSE(tasks().selectedTaskID()) << "the board's own selection is untouched";

    test::MCPProcess server({QStringLiteral("--mcp"), QStringLiteral("--project"), folder()});
    // The protocol opens with an initialize request, so its reply, matched by id 1, is awaited
    // before a tool is called.
    server.send(
        R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"test","version":"1"}}})");
    ASSERT_TRUE(server.replyTo(1));
    const Json result = server.callTool(QStringLiteral("task_delete"), Json {{"id", id.toStdString()}});
    ASSERT_FALSE(result.is_null()) << server.errors().toStdString();
    // A tool that fails still sends a result, with isError set to true. A missing field reads as
    // false here, so a plain success passes.
    ASSERT_FALSE(result.value("isError", false)) << test::MCPProcess::resultText(result).toStdString();
    // Nothing in this process told the card of the deletion. The store has to notice the changed
    // folder by itself, which takes time, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return card.listView() != nullptr; }));
    EXPECT_FALSE(card.detailView());
    EXPECT_TRUE(headerTips(card).contains(QStringLiteral("Hide finished tasks"))) << "the list form of the header";
    EXPECT_EQ(card.selectedTaskID(), id) << "kept: the task's detail returns with it";
}

// The counterpart of a deletion from outside: when the user deletes the task in the card, the
// card's selection is cleared too, since nothing is expected to bring the task back.
TEST_F(TasksCard, DeletingTheShownTaskReturnsToTheList)
{
    const QString phase = tasks().addPhase(QStringLiteral("Work"));
    const QString id = *tasks().addTask(phase, QStringLiteral("Doomed"));
    tasks().addTask(phase, QStringLiteral("Stays"));
    HarnessTasksPanel& card = showCard();
    clickRow(card, id);
    QAbstractButton* remove = nullptr;
    // Looks the button up by object name, which doesn't depend on its label or icon.
    for (QAbstractButton* button : card.detailView()->findChildren<QAbstractButton*>())
        if (button->objectName() == QStringLiteral("taskDelete"))
            remove = button;
    ASSERT_TRUE(remove);
    click(remove);
    ASSERT_TRUE(waitUntil([&] { return card.listView() != nullptr; }));
    EXPECT_FALSE(tasks().plan().task(id));
    EXPECT_FALSE(card.selectedTaskID());
}

TEST_F(TasksCard, AnUnreadableBoardShowsTheStripAndNewTaskAddsNothingUntilARead)
{
    QDir().mkpath(folder() + QStringLiteral("/.mirovanti/tasks"));
    QFile broken(folder() + QStringLiteral("/.mirovanti/tasks/T1.1.json"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // A lone brace is JSON that breaks off, so the file exists but can't be parsed as a task.
    broken.write("{");
    broken.close();
    // The store may have read the folder before the broken file was there, so it is made to read
    // again and the load is awaited before the card is built.
    ASSERT_TRUE(test::finished(tasks().load()));
    HarnessTasksPanel& card = showCard();
    ASSERT_TRUE(card.errorStrip()->isVisible());
    QStringList texts;
    for (TaskText* text : card.errorStrip()->findChildren<TaskText*>())
        texts << text->text();
    EXPECT_EQ(texts, QStringList {QStringLiteral("Tasks couldn't be read")});
    EXPECT_EQ(card.retryButton()->text(), QStringLiteral("Retry"));
    // The strip's text is general; the name of the file that failed is in its tooltip.
    EXPECT_TRUE(card.errorStrip()->toolTip().contains(QStringLiteral("T1.1.json")));
    EXPECT_TRUE(card.emptyState());

    // Both ways of adding a task are tried, the header's button and the empty state's. While the
    // board is unread neither may add one, as a save could then write over tasks that were never
    // loaded.
    click(card.newTaskButton());
    click(card.emptyNewTaskButton());
    EXPECT_EQ(tasks().plan().totalCount(), 0);
    EXPECT_FALSE(card.detailView());

    // The file has to go before Retry is clicked, or the new read would fail in the same way.
    ASSERT_TRUE(broken.remove());
    click(card.retryButton());
    EXPECT_TRUE(waitUntil([&] { return !card.errorStrip()->isVisible(); }));
    // The same button that did nothing before now opens a detail, so a good read lifts the
    // refusal.
    click(card.newTaskButton());
    EXPECT_TRUE(card.detailView());
}

TEST_F(TasksCard, StyleAndHideFinishedAreSharedByEveryCardAndKeptApartFromThePane)
{
    tasks().addTaskAnywhere(QStringLiteral("One"));
    HarnessTasksPanel& first = showCard();
    HarnessTasksPanel& second = showCard();
    ASSERT_TRUE(first.styleSwitch());
    // Clicks the middle of the board segment. The click helper aims at the centre of the whole
    // switch, which need not lie in that segment.
    QTest::mouseClick(first.styleSwitch(), Qt::LeftButton, {},
                      first.styleSwitch()->segmentRect(TaskViewStyle::board).center());
    QCoreApplication::processEvents();
    EXPECT_EQ(Defaults::standard().storedString(TaskViewSettings::cardStyleKey), QStringLiteral("board"));
    EXPECT_TRUE(first.boardView());
    // The second card was never clicked; it changes because both follow the same stored setting.
    EXPECT_TRUE(second.boardView());
    EXPECT_EQ(second.styleSwitch()->style(), TaskViewStyle::board);
    click(first.hideDoneButton());
    EXPECT_EQ(Defaults::standard().storedBool(TaskViewSettings::cardHidesDoneKey), true);
    EXPECT_EQ(second.hideDoneButton()->toolTip(), QStringLiteral("Show finished tasks"));
    // The tasks pane has its own pair of keys. Their absence shows that the card wrote nothing
    // there, not even a default.
    EXPECT_FALSE(Defaults::standard().contains(TaskViewSettings::paneStyleKey));
    EXPECT_FALSE(Defaults::standard().contains(TaskViewSettings::paneHidesDoneKey));

    // A card made later, as after a restart, reads them.
    cards.clear();
    HarnessTasksPanel& later = showCard();
    EXPECT_TRUE(later.boardView());
    EXPECT_EQ(later.hideDoneButton()->toolTip(), QStringLiteral("Show finished tasks"));
}

TEST_F(TasksCard, WidenAndFoldSetTheirBindings)
{
    // The flags start as wide false and expanded true, so each click has to turn its flag round
    // for the checks to hold.
    HarnessTasksPanel& card = showCard();
    click(card.wideButton());
    EXPECT_TRUE(wide);
    click(card.foldButton());
    EXPECT_FALSE(expanded);
}

TEST_F(TasksCard, ATasksFileOpensInTheEditorCardOnlyInsideTheProject)
{
    QDir(folder()).mkpath(QStringLiteral("src"));
    QFile source(folder() + QStringLiteral("/src/a.c"));
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.close();
    // Open panels are recorded per conversation, so the session's id is needed both to ask about
    // the editor and to close it at the end.
    const QUuid conversation = HarnessSession::session(current()).id;
    // One entry for each kind of refusal: a name inside the project with no file behind it, two
    // relative paths that climb out of the project, and an absolute path. Each must leave the
    // editor's files empty and its panel closed.
    for (const QString& entry : {QStringLiteral("src/missing.c"), QStringLiteral("../x"),
                                 QStringLiteral("../../etc/passwd"), QStringLiteral("/etc/hosts")}) {
        HarnessTasksPanel::openFile(store, current(), entry);
        EXPECT_TRUE(current().editorFiles.isEmpty()) << entry.toStdString();
        EXPECT_FALSE(HarnessPanels::shared().isOpen(HarnessPanels::Panel::editor, conversation));
    }
    // The relative name is resolved against the project's folder, so the selected file is the
    // absolute path.
    HarnessTasksPanel::openFile(store, current(), QStringLiteral("src/a.c"));
    EXPECT_EQ(current().selectedEditorFile, folder() + QStringLiteral("/src/a.c"));
    EXPECT_TRUE(HarnessPanels::shared().isOpen(HarnessPanels::Panel::editor, conversation));
    EXPECT_EQ(current().viewMode, ProjectViewMode::terminals) << "the card leaves the view mode alone";
    // The panels' state is shared by the whole process; closing the editor here keeps it from
    // being open in a later test.
    HarnessPanels::shared().setOpen(HarnessPanels::Panel::editor, false, conversation);
}

TEST_F(TasksCard, BreakingATaskDownOpensTheTasksPaneWithItsPlannerAndSendsThePrompt)
{
    test::ScriptedTurns turns;
    // Attached to the project's planner chat before anything is clicked, so the turn that Break
    // down starts ends up in turns.started.
    turns.attach(AgentChat::chat(AgentChat::Context::planner(projectID)));
    // Set to false first, so that finding true afterwards proves the click turned the planner on.
    Defaults::standard().setValue(TaskViewSettings::showsPlannerKey, false);
    const QString phase = tasks().addPhase(QStringLiteral("Work"));
    const QString id = *tasks().addTask(phase, QStringLiteral("Title"));
    HarnessTasksPanel& card = showCard();
    clickRow(card, id);
    QAbstractButton* breakDown = nullptr;
    // Matches either the text or the accessible name, so the button is found whether or not it
    // shows its label.
    for (QAbstractButton* button : card.detailView()->findChildren<QAbstractButton*>())
        if (button->text() == QStringLiteral("Break down") || button->accessibleName() == QStringLiteral("Break down"))
            breakDown = button;
    ASSERT_TRUE(breakDown);
    click(breakDown);
    EXPECT_EQ(current().viewMode, ProjectViewMode::tasks);
    EXPECT_EQ(Defaults::standard().storedBool(TaskViewSettings::showsPlannerKey), true);
    // Unlike opening a row, this hands the task over to the pane, so here the store's own
    // selection must be set.
    EXPECT_EQ(tasks().selectedTaskID(), id) << "the pane's selection";
    ASSERT_EQ(turns.started.size(), 1u);
    const QString sent = turns.started[0].initialPrompt.value_or(QString());
    // The first task of the first phase is T1.1, and the prompt names it by id and quoted title.
    EXPECT_TRUE(sent.contains(QStringLiteral("Selected task: T1.1 \"Title\""))) << sent.toStdString();
    EXPECT_TRUE(sent.endsWith(QStringLiteral("Leave its id, title and status alone.")));
}

TEST_F(TasksCard, Pictures)
{
    tasks().setGoal(QStringLiteral("Ship the workbench"));
    const QString phase = tasks().addPhase(QStringLiteral("Foundations"));
    const QString first = *tasks().addTask(phase, QStringLiteral("Read the board files"));
    const QString second = *tasks().addTask(phase, QStringLiteral("Watch the folder for changes made by agents"));
    tasks().addTask(phase, QStringLiteral("Save after the last edit"));
    tasks().setStatus(TaskStatus::done, first);
    tasks().setStatus(TaskStatus::doing, second);
    // Fills each section of the detail for its picture. T1.1 is a dependency on the board, while
    // T9.9 names no task there, so both kinds of dependency appear.
    tasks().update(second, [&](ProjectTask& task) {
        task.dependsOn = {first, QStringLiteral("T9.9")};
        task.files = {QStringLiteral("app/Tasks/TaskStore.cpp")};
        task.acceptance = {QStringLiteral("An outside edit shows within a second")};
        task.detail = QStringLiteral("Reload 0.3 s after the last file event.");
    });
    HarnessTasksPanel& card = showCard({340, 460});
    test::saveWidgetPictures(card, QStringLiteral("tasks-card-list-narrow"));
    card.resize(720, 460);
    test::saveWidgetPictures(card, QStringLiteral("tasks-card-list-wide"));
    QTest::mouseClick(card.styleSwitch(), Qt::LeftButton, {},
                      card.styleSwitch()->segmentRect(TaskViewStyle::board).center());
    QCoreApplication::processEvents();
    test::saveWidgetPictures(card, QStringLiteral("tasks-card-board-wide"));
    // Back to the list through the shared setting, because clickRow needs a list view and the
    // board was showing until here.
    TaskViewSettings::shared().setStyle(TaskViewSettings::cardStyleKey, TaskViewStyle::list);
    card.resize(340, 460);
    clickRow(card, second);
    test::saveWidgetPictures(card, QStringLiteral("tasks-card-detail-narrow"));

    PanelCard::Values values;
    values.face = {QStringLiteral("tasks"), QStringLiteral("checklist"), QStringLiteral("Tasks")};
    values.tint = systemColor(TintColor::blue, card.palette());
    // Of the three tasks one is done and one is under way, so the open count is 2, the text
    // checked on the folded card below.
    values.count = HarnessTasksPanel::openCount(tasks().plan());
    values.help = QStringLiteral("Open Tasks");
    PanelCard folded(values);
    folded.resize(folded.sizeHint());
    folded.show();
    EXPECT_EQ(folded.countText(), QStringLiteral("2"));
    test::saveWidgetPictures(folded, QStringLiteral("tasks-card-folded"));
}

TEST_F(TasksCard, ANewTasksTitleTakesTheKeyboardSoTypingNamesIt)
{
    // Clicked before the board's first answer, as on a busy machine: the task comes once it is in.
    test::ThreadPoolHold held(HostFiles::waitingPool());
    HarnessTasksPanel& card = showCard();
    card.activateWindow();
    // QApplication::focusWidget() is null unless a window of the application is active, so the
    // focus check further down depends on this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&card));
    click(card.emptyNewTaskButton());
    // With the pool held the board can't answer, so the click can't add its task yet. The tasks()
    // helper is left alone until the release, since it needs that answer.
    EXPECT_EQ(card.detailView(), nullptr);
    ASSERT_TRUE(held.release());
    ASSERT_TRUE(test::waitUntil([&] { return card.detailView() != nullptr; }));
    // Focus may arrive after the detail does. Typing before that would send the keys to another
    // widget.
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == card.detailView()->titleField(); }));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Ship it"));
    // The title is exactly what was typed and not "New task" with letters added, so the field's
    // old text must be replaced by the first key.
    EXPECT_EQ(tasks().plan().phases[0].tasks[0].title, QStringLiteral("Ship it"));
}
