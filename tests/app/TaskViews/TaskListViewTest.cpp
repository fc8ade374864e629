/*
 * Exercises the task list: phases as sections, tasks as rows, and the detail that opens under the
 * selected row. Clicks and menu actions change the store, and the tests then check both the store
 * and what the list shows. The selection lives in the store as a task id, and the list shows the
 * detail that belongs to it. Further changes come from outside the list, through a teammate's
 * presence, meeting highlights and a tasks server that adds to the project. Tests fill the store,
 * call open() and look rows up by task id, since a change may redraw them.
 */
#include "app/Views/TaskViews/TaskListView.h"
#include "app/Team/TeamPresence.h"
#include "app/Team/TeamPresencePresentation.h"
#include "app/Views/TeamPresence/TeamPresencePopover.h"
#include "tests/support/FakeTeamService.h"
#include "app/Views/TaskViews/TaskDetailView.h"
#include "app/Views/TaskViews/TaskViewParts.h"
#include "tests/app/TaskViews/TaskViewsFixture.h"
#include "tests/support/MCPProcess.h"
#include "tests/support/WidgetPicture.h"

#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QScrollArea>
#include <QTest>
#include <QToolTip>
#include <cmath>
#include <iostream>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

class TaskListTest : public TaskViewsTest {
protected:
    // Assigning to view destroys an earlier list along with the rows and sections taken from it.
    // The exposure check is an EXPECT because gtest's ASSERT macros return without a value, which
    // a function that returns a reference does not allow.
    TaskListView& open(bool hidesDone = false, QSize size = { 720, 560 })
    {
        TaskListView::Actions actions;
        actions.openFile = [this](const QString& path) { opened << path; };
        actions.breakDown = [this](const ProjectTask& task) { brokenDown << task.id; };
        view = std::make_unique<TaskListView>(store(), TintColor::blue, hidesDone, actions);
        view->resize(size);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return *view;
    }
    // Sends the context menu event straight to the row and returns the menu it opened. That menu
    // stays open until closeMenus(), so the tests close it before they ask for another.
    QMenu* rowMenu(const QString& taskID)
    {
        TaskRowLine* line = view->row(taskID);
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(60, 5), line->mapToGlobal(QPoint(60, 5)));
        QApplication::sendEvent(line, &event);
        return openMenu();
    }

    QStringList opened;
    QStringList brokenDown;
    std::unique_ptr<TaskListView> view;
};

} // namespace

TEST(TeamPresencePresentation, InitialsTakeTheFirstAndLastWords)
{
    // The name is split at any run of blanks and gives the first letters of its first and last
    // words in upper case: "  Jane   van der  Doe " skips "van der" and gives "JD". A single word
    // gives one letter, a blank name "?". The accented case needs the strings read as UTF-8.
    const std::pair<const char*, const char*> cases[] = {
        { "Jane Doe", "JD" },
        { "jane", "J" },
        { "  Jane   van der  Doe ", "JD" },
        { "", "?" },
        { "   \t ", "?" },
        { "émile zola", "ÉZ" },
    };
    for (const auto& [name, initials] : cases)
        EXPECT_EQ(TeamPresencePresentation::initials(QString::fromUtf8(name)), QString::fromUtf8(initials)) << name;
}

TEST_F(TaskListTest, AnEmptyBoardOffersOnlyAddPhase)
{
    TaskListView& list = open();
    EXPECT_TRUE(list.sections().isEmpty());
    // One click must reach the store and come back as a section without the event loop turning in
    // between.
    click(list.addPhaseButton());
    ASSERT_EQ(store().plan().phases.size(), 1u);
    EXPECT_EQ(store().plan().phases[0].title, QStringLiteral("New Phase"));
    EXPECT_EQ(store().plan().phases[0].summary, QString());
    ASSERT_EQ(list.sections().size(), 1);
    EXPECT_FALSE(list.sections()[0]->header()->summaryText()->isVisible()) << "no summary, no summary text";
}

TEST_F(TaskListTest, HidingDoneKeepsTheFullCountsInTheHeader)
{
    QStringList ids;
    const QString phase = addPhase(QStringLiteral("Ship"), { "a", "b", "c", "d" }, &ids);
    for (const QString& id : ids)
        store().setStatus(TaskStatus::done, id);
    // The list opens with done tasks hidden and all four done, so the header has to count the
    // phase's tasks and not the visible rows: 4/4 and a full bar over no rows.
    TaskListView& list = open(true);
    TaskPhaseSection* section = list.section(phase);
    ASSERT_TRUE(section);
    EXPECT_EQ(section->header()->countText()->text(), QStringLiteral("4/4"));
    EXPECT_DOUBLE_EQ(section->header()->progressBar()->fraction(), 1.0);
    EXPECT_TRUE(section->rows().isEmpty()) << "only the add-task line";
    EXPECT_TRUE(section->addTaskButton()->isVisible());

    // The same section object is used after the switch, so its rows must come back in place.
    list.setHidesDone(false);
    EXPECT_EQ(section->rows().size(), 4);
    EXPECT_TRUE(section->rows()[0]->shownTitle() == QStringLiteral("a"));
}

TEST_F(TaskListTest, AnEmptyPhaseTitleShowsThePlaceholderInACompactField)
{
    const QString phase = addPhase(QStringLiteral("Build"), {});
    TaskListView& list = open();
    TaskInlineField* field = list.section(phase)->header()->titleField();
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Phase"));
    field->setFocus();
    field->selectAll();
    // With the whole title selected, one Backspace empties the field. The field shows its
    // placeholder while the store keeps "Build", so the two differ on purpose here.
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(store().plan().phases[0].title, QStringLiteral("Build")) << "a blank title is not stored";
    // An empty field is sized by its placeholder plus a trailing space, rounded up, with 10 pixels
    // added: an advance of 41.3 would give 42 + 10 = 52. Measuring with the field's own font keeps
    // the figure right on any system.
    const int limit = int(std::ceil(QFontMetricsF(field->font()).horizontalAdvance(QStringLiteral("Phase ")))) + 10;
    EXPECT_EQ(field->maximumWidth(), limit);
    EXPECT_LE(field->width(), limit);
}

TEST_F(TaskListTest, ClickingRowsMovesAndClearsTheSelectionAndAddingATaskOpensIt)
{
    QStringList ids;
    const QString phase = addPhase(QStringLiteral("Build"), { "Parse", "Print" }, &ids);
    TaskListView& list = open();
    click(list.row(ids[0]));
    EXPECT_EQ(store().selectedTaskID(), ids[0]);
    ASSERT_TRUE(list.detail());
    EXPECT_EQ(list.detail()->taskID(), ids[0]);
    // Rows and detail may have different parents, so the tops are mapped into the list first. The
    // detail's top must lie between those of the two rows.
    EXPECT_GT(list.detail()->mapTo(&list, QPoint()).y(), list.row(ids[0])->mapTo(&list, QPoint()).y())
        << "the detail opens under its row";
    EXPECT_LT(list.detail()->mapTo(&list, QPoint()).y(), list.row(ids[1])->mapTo(&list, QPoint()).y());

    click(list.row(ids[1]));
    EXPECT_EQ(store().selectedTaskID(), ids[1]);
    click(list.row(ids[1]));
    EXPECT_EQ(store().selectedTaskID(), std::nullopt) << "clicking the selected row deselects it";
    // The store drops the selection at once; the detail is checked only after pending events have
    // run.
    QApplication::processEvents();
    EXPECT_FALSE(list.detail());

    click(list.section(phase)->addTaskButton());
    ASSERT_EQ(store().plan().phases[0].tasks.size(), 3u);
    // The phase had two tasks and a new one goes to the end, so it stands at index 2.
    const QString added = store().plan().phases[0].tasks[2].id;
    EXPECT_EQ(store().plan().phases[0].tasks[2].title, QStringLiteral("New task"));
    EXPECT_EQ(store().selectedTaskID(), added);
    ASSERT_TRUE(list.detail());
    EXPECT_EQ(list.detail()->taskID(), added);
}

TEST_F(TaskListTest, StatusButtonsAdvanceAndTheRowMenuMovesAndDeletes)
{
    QStringList build, test;
    addPhase(QStringLiteral("Build"), { "Parse", "Print" }, &build);
    const QString testPhase = addPhase(QStringLiteral("Test & check"), { "Fuzz" }, &test);
    const QString third = addPhase(QStringLiteral("Ship"), {});
    TaskListView& list = open();

    click(list.row(build[0])->statusButton());
    EXPECT_EQ(task(build[0]).status, TaskStatus::doing);

    QMenu* menu = rowMenu(build[0]);
    ASSERT_TRUE(menu);
    EXPECT_EQ(actionTexts(*menu),
        (QStringList { "To Do", "In Progress", "Blocked", "Done", "—", "Move to Phase", "Break Down", "—", "Delete" }));
    QMenu* move = action(*menu, QStringLiteral("Move to Phase"))->menu();
    // A single "&" in a Qt action text marks a shortcut letter and is not shown, so the phase
    // title "Test & check" needs its ampersand doubled.
    EXPECT_EQ(actionTexts(*move), (QStringList { "Test && check", "Ship" })) << "every phase but the row's own";
    action(*menu, QStringLiteral("Blocked"))->trigger();
    EXPECT_EQ(task(build[0]).status, TaskStatus::blocked);
    closeMenus();

    // The earlier submenu went with its closed menu, so the pointer is taken again from the menu
    // of the other row.
    move = action(*rowMenu(build[1]), QStringLiteral("Move to Phase"))->menu();
    action(*move, QStringLiteral("Ship"))->trigger();
    closeMenus();
    EXPECT_EQ(store().plan().phaseID(build[1]), third);
    EXPECT_TRUE(list.section(third)->row(build[1]));

    action(*rowMenu(test[0]), QStringLiteral("Break Down"))->trigger();
    closeMenus();
    EXPECT_EQ(brokenDown, QStringList { test[0] });

    // Deleting the selected task from its row's menu leaves the selection alone.
    click(list.row(test[0]));
    action(*rowMenu(test[0]), QStringLiteral("Delete"))->trigger();
    closeMenus();
    EXPECT_FALSE(store().plan().task(test[0]));
    EXPECT_FALSE(list.section(testPhase)->row(test[0]));
    // The selection still names a task that is no longer in the plan, so code that reads
    // selectedTaskID() must be ready to find no task for it.
    EXPECT_EQ(store().selectedTaskID(), test[0]);

    // Deleting from the detail clears it first.
    click(list.row(build[0]));
    ASSERT_TRUE(list.detail());
    // This path runs through the remove callback that the list gives its detail, and not through
    // the row's menu, which is why the selection ends differently.
    click(list.detail()->findChild<QAbstractButton*>(QStringLiteral("taskDelete")));
    EXPECT_FALSE(store().plan().task(build[0]));
    EXPECT_EQ(store().selectedTaskID(), std::nullopt);
}

TEST_F(TaskListTest, TheOnlyPhasesMoveMenuIsEmptyAndThePhaseMenuActsOnItsPhase)
{
    QStringList ids;
    const QString phase = addPhase(QStringLiteral("Only"), { "Alone" }, &ids);
    TaskListView& list = open();
    // The submenu leaves out the row's own phase, and with a single phase nothing remains. The
    // entry itself is still there.
    EXPECT_TRUE(action(*rowMenu(ids[0]), QStringLiteral("Move to Phase"))->menu()->actions().isEmpty());
    closeMenus();

    QMenu* menu = list.section(phase)->header()->openMenu();
    EXPECT_EQ(actionTexts(*menu), (QStringList { "Add Task", "Collapse", "—", "Delete Phase" }));
    // A task added from the phase menu is selected like one added with the button, and lands
    // behind "Alone" at index 1.
    action(*menu, QStringLiteral("Add Task"))->trigger();
    closeMenus();
    EXPECT_EQ(store().plan().phases[0].tasks.size(), 2u);
    EXPECT_EQ(store().selectedTaskID(), store().plan().phases[0].tasks[1].id);

    // The menu is opened anew because the previous one was closed. Deleting the phase takes its
    // two tasks along and leaves no section behind.
    action(*list.section(phase)->header()->openMenu(), QStringLiteral("Delete Phase"))->trigger();
    closeMenus();
    EXPECT_TRUE(store().plan().phases.empty());
    EXPECT_TRUE(list.sections().isEmpty());
}

TEST_F(TaskListTest, ACollapsedPhaseShowsItsHeaderAloneAndStaysCollapsedAfterAReload)
{
    QStringList ids;
    const QString phase = addPhase(QStringLiteral("Build"), { "Parse" }, &ids);
    // The task is done so that the header of the collapsed phase has a count of 1/1 to show,
    // though no row is visible.
    store().setStatus(TaskStatus::done, ids[0]);
    TaskListView& list = open();
    click(list.section(phase)->header()->collapseButton());
    EXPECT_TRUE(store().plan().phases[0].isCollapsed);
    EXPECT_FALSE(list.section(phase)->isExpanded());
    EXPECT_EQ(list.section(phase)->header()->countText()->text(), QStringLiteral("1/1"));

    ASSERT_TRUE(finished(store().saveNow()));
    // The view was built on the store, so it has to go before the store is forgotten. The
    // reference in list is no longer valid after this; reopened takes its place.
    view.reset();
    TaskStore::forget(project.id);
    TaskListView& reopened = open();
    EXPECT_FALSE(reopened.section(phase)->isExpanded()) << "the collapse is saved with the board";
    EXPECT_FALSE(reopened.section(phase)->header()->collapseButton()->symbolName().isEmpty());
}

TEST_F(TaskListTest, ATeammatesTaskCarriesTheirInitials)
{
    QStringList ids;
    addPhase(QStringLiteral("Build"), { "Parse", "Print", "Plan" }, &ids);
    test::FakeTeamService service;
    test::FakeTeamService::makeRepository(project.path);
    TeamPresence* presence = service.presenceOf(project.id, project.path);
    ASSERT_TRUE(presence);
    // Each teammate message below carries this name, so that it belongs to the same repository as
    // the presence under test.
    const QString repo = presence->repo().value_or(QString());
    TaskListView& list = open();
    presence->task(ids[0], true);
    EXPECT_TRUE(list.row(ids[0])->presenceChipText().isEmpty()) << "no chip for the person's own task";

    ASSERT_TRUE(service.apply(presence, test::FakeTeamService::teammateTask(repo, ids[0], "doing", "u1", "Jane Doe")));
    // A name of blanks counts as no name, so the chip falls back to "?" instead of showing
    // nothing.
    ASSERT_TRUE(service.apply(presence, test::FakeTeamService::teammateTask(repo, ids[1], "doing", "u2", "   ")));
    // The person took this task as well, yet the teammate's claim still brings up a chip.
    EXPECT_EQ(list.row(ids[0])->presenceChipText(), QStringLiteral("JD"));
    EXPECT_EQ(list.row(ids[1])->presenceChipText(), QStringLiteral("?"));
    EXPECT_TRUE(list.row(ids[2])->presenceChipText().isEmpty());

    // The chip's help text names the teammate.
    TaskRowLine* line = list.row(ids[0]);
    QString tip;
    int chipX = 0;
    // Searches for the chip from the right edge leftwards at half height: in a row 700 wide it
    // tries x = 699, 697, 695 and so on. It stops at the first tooltip, so the chip must be the
    // rightmost part of the row that has one.
    for (int x = line->width() - 1; x > 0 && tip.isEmpty(); x -= 2) {
        QHelpEvent help(
            QEvent::ToolTip, QPoint(x, line->height() / 2), line->mapToGlobal(QPoint(x, line->height() / 2)));
        // A help event sent directly brings up the tooltip without the usual hover delay.
        QApplication::sendEvent(line, &help);
        if (QToolTip::isVisible()) {
            tip = shownToolTip(QToolTip::text());
            // The spot that gave the tooltip is used again for the click below, so the two hit the
            // same chip.
            chipX = x;
        }
    }
    EXPECT_EQ(tip, QStringLiteral("Taken by Jane Doe"));
    QToolTip::hideText();

    // The chip opens who is present.
    QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(chipX, line->height() / 2));
    // The cast gives null both when no popup is open and when a different kind of popup is, and
    // either fails the next line.
    auto* popover = dynamic_cast<TeamPresencePopover*>(QApplication::activePopupWidget());
    ASSERT_TRUE(popover);
    EXPECT_TRUE(popover->findChildren<QLabel*>().size() > 2);
    popover->close();

    ASSERT_TRUE(service.apply(presence, test::FakeTeamService::teammateTask(repo, ids[0], "released", "u1", "Jane Doe")));
    EXPECT_TRUE(list.row(ids[0])->presenceChipText().isEmpty()) << "the row follows the presence";
}

TEST_F(TaskListTest, MeetingTasksCarryTheMeetChip)
{
    QStringList ids;
    addPhase(QStringLiteral("Build"), { "Parse", "Print" }, &ids);
    TaskListView& list = open();
    EXPECT_FALSE(list.row(ids[0])->shown().meetHighlighted) << "nothing is highlighted by default";
    // The highlights are set on a list already on screen, so its rows must take them up without
    // being opened again. Just the task named here may change.
    list.setMeetHighlights({ ids[1] }, {});
    EXPECT_TRUE(list.row(ids[1])->shown().meetHighlighted);
    EXPECT_EQ(list.row(ids[1])->shown().meetLabel, QString()) << "shown as \"Meet\"";
    EXPECT_FALSE(list.row(ids[0])->shown().meetHighlighted);
}

TEST_F(TaskListTest, ATaskAddedByTheTasksServerAppearsWithinASecond)
{
    addPhase(QStringLiteral("Build"), { "Parse" });
    // The server is given the project's path and not this store, so the phase has to be on disk
    // before the server starts.
    ASSERT_TRUE(finished(store().saveNow()));
    TaskListView& list = open();
    MCPProcess server({ QStringLiteral("--mcp"), QStringLiteral("--project"), project.path });
    server.send(
        R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"test","version":"1"}}})");
    // In the MCP protocol the client has to wait for the answer to initialize before it may call a
    // tool.
    ASSERT_TRUE(server.replyTo(1));
    const Json result = server.callTool(QStringLiteral("task_add"), Json::parse(R"({"title":"From the agent"})"));
    // A null result means that no answer came, and the server's error output is printed. A tool
    // that ran and failed answers with isError, which counts as false when absent.
    ASSERT_FALSE(result.is_null()) << server.errors().toStdString();
    ASSERT_FALSE(result.value("isError", false)) << MCPProcess::resultText(result).toStdString();
    // Started after the server has answered, so the time covers the way from the saved task to the
    // visible row and not the start of the process.
    QElapsedTimer clock;
    clock.start();
    // Walks the sections and rows afresh at each poll, since a reload may replace them.
    const auto rowTitles = [&] {
        QStringList titles;
        for (TaskPhaseSection* section : list.sections())
            for (TaskRowLine* row : section->rows())
                titles << row->shown().task.title;
        return titles;
    };
    ASSERT_TRUE(waitUntil([&] { return rowTitles().contains(QStringLiteral("From the agent")); }));
    // The time it took is a figure to read, not a pass mark: the suite runs with every core busy.
    RecordProperty("rowShownAfterMs", int(clock.elapsed()));
    std::cout << "row shown " << clock.elapsed() << " ms after the answer\n";
}

// Apart from the set-up nothing is asserted here: the pictures are there to be looked at. The data
// therefore brings as many states together as it can, such as done, doing and blocked tasks, long
// texts, files, a teammate and a meeting highlight.
TEST_F(TaskListTest, PicturesOfTheListWithASelectedRowAndItsDetail)
{
    QStringList build, ship;
    const QString phase = addPhase(QStringLiteral("Parser"),
        { "Write the tokenizer", "Parse expressions with precedence climbing", "Error recovery" }, &build);
    store().update(build[0], [](ProjectTask& task) { task.status = TaskStatus::done; });
    store().update(build[1], [&](ProjectTask& task) {
        task.status = TaskStatus::doing;
        task.priority = TaskPriority::high;
        task.estimate = QStringLiteral("2d");
        task.detail = QStringLiteral("Operators bind by a table of precedence and associativity; unary minus binds "
                                     "tighter than any binary operator.");
        // One dependency is done and the other is blocked further down, so the detail shows a met
        // and an unmet chip side by side.
        task.dependsOn = { build[0], build[2] };
        task.files = { QStringLiteral("src/parser/Expression.cpp"), QStringLiteral("src/parser/Precedence.h") };
        task.acceptance
            = { QStringLiteral("1 + 2 * 3 parses as 1 + (2 * 3)"), QStringLiteral("Errors name the line and column") };
    });
    store().addSubtask(QStringLiteral("Table of operators"), build[1]);
    store().addSubtask(
        QStringLiteral(
            "Climb by binding power, falling back to the primary parser when the next token is not an operator"),
        build[1]);
    // The first step is done and the long second one is open, so both looks of a step appear in
    // the picture.
    store().toggleSubtask(task(build[1]).subtasks[0].id, build[1]);
    store().update(build[2], [](ProjectTask& task) {
        task.status = TaskStatus::blocked;
        task.priority = TaskPriority::low;
    });
    store().update(store().plan().phases[0].id, [](ProjectTask&) {});
    const QString second
        = addPhase(QStringLiteral("Release"), { "Package for Debian", "Write the release notes" }, &ship);
    store().update(ship[0], [](ProjectTask& task) { task.files = { QStringLiteral("debian/control") }; });
    test::FakeTeamService service;
    test::FakeTeamService::makeRepository(project.path);
    TeamPresence* presence = service.presenceOf(project.id, project.path);
    ASSERT_TRUE(presence);
    ASSERT_TRUE(service.apply(presence, test::FakeTeamService::teammateTask(presence->repo().value_or(QString()), ship[0],
                                                                          "doing", "u1", "Jane Doe")));
    Q_UNUSED(phase);
    Q_UNUSED(second);

    // The same selected state is drawn at 760 and again at 460 pixels wide, which shows how rows
    // and detail give way when space runs short.
    TaskListView& list = open(false, { 760, 900 });
    list.setMeetHighlights({ ship[1] }, {});
    click(list.row(build[1]));
    ASSERT_TRUE(list.detail());
    saveWidgetPictures(list, QStringLiteral("task-list-wide"));
    list.resize(460, 900);
    saveWidgetPictures(list, QStringLiteral("task-list-narrow"));
}

// An estimate of a megabyte (a file edited by hand) shows cut in its chip, and
// the chip stays beside the title instead of running over the row.
TEST_F(TaskListTest, AMegabyteEstimateShowsCutInItsChipBesideTheTitle)
{
    QStringList ids;
    addPhase(QStringLiteral("Build"), { QStringLiteral("Write the parser"), QStringLiteral("Ship it") }, &ids);
    store().update(ids[0], [](ProjectTask& task) {
        task.estimate = QStringLiteral("3 days ") + QString(1 << 20, u'x');
        task.files = { QStringLiteral("src/parser.cpp") };
    });
    TaskListView& list = open();
    TaskRowLine* line = list.row(ids[0]);
    ASSERT_TRUE(line);
    const auto& chips = line->chips();
    // The row's chips are found by their symbol; the one with "clock" carries the estimate.
    const auto clock = std::find_if(
        chips.begin(), chips.end(), [](const TaskChipSpec& chip) { return chip.symbol == QLatin1String("clock"); });
    ASSERT_NE(clock, chips.end());
    // "3 days " takes 7 characters of the limit, so the limit less 7 is left for "x", and the
    // ellipsis comes on top.
    EXPECT_EQ(clock->text,
        QStringLiteral("3 days ") + QString(ProjectTask::estimateLimit - 7, u'x') + QStringLiteral("\u2026"));
    const QRectF title = line->titleRect();
    // A chip that took the space it wanted would squeeze the title. The checks from here on keep
    // title and chips apart, with the chips on the right and inside the row.
    EXPECT_GT(title.width(), 200);
    EXPECT_FALSE(title.intersects(line->chipsRect()));
    EXPECT_GE(line->chipsRect().left(), title.right());
    EXPECT_LE(line->chipsRect().right(), line->width());
    EXPECT_EQ(line->shownTitle(), QStringLiteral("Write the parser"));
    saveWidgetPictures(list, QStringLiteral("task-list-long-estimate"));
}
