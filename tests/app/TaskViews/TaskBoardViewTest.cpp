/*
 * Drives the task board through what a user does to it: dragging cards between columns, clicking a
 * card to open its popover, and using the card menu. Each test fills the store first, then calls
 * open(), and afterwards checks both the view and the plan in the store, since a change made on
 * the board has to arrive in both. Drags are sent as plain events straight to a column, so no real
 * drag loop runs. The later tests also save pictures of the board.
 */
#include "app/Views/TaskViews/TaskBoardView.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/TaskViews/TaskDetailView.h"
#include "app/Views/TaskViews/TaskViewParts.h"
#include "tests/app/TaskViews/TaskViewsFixture.h"
#include "tests/support/WidgetPicture.h"

#include <QContextMenuEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

class TaskBoardTest : public TaskViewsTest {
protected:
    // Shows a board over the fixture's store and waits until its window is exposed, because later
    // steps click in the window and grab it. The wait is checked with EXPECT, as ASSERT can't be
    // used in a function that returns a value. The reference stays good until the next open()
    // replaces the view.
    TaskBoardView& open(bool hidesDone = false, QSize size = { 1160, 560 })
    {
        TaskBoardView::Actions actions;
        actions.openFile = [this](const QString& path) { opened << path; };
        actions.breakDown = [this](const ProjectTask& task) { brokenDown << task.id; };
        view = std::make_unique<TaskBoardView>(store(), TintColor::blue, hidesDone, actions);
        view->resize(size);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return *view;
    }
    // Titles are read from the accessible names, so a column that loses its name for screen
    // readers fails here as well.
    QStringList columnTitles() const
    {
        QStringList titles;
        for (TaskBoardColumn* column : view->columns())
            titles << column->accessibleName();
        return titles;
    }
    QStringList cardIDs(TaskStatus status) const
    {
        // The column is looked up anew on each call, so the helper can be used again after the
        // board has changed its columns.
        QStringList ids;
        for (TaskBoardCard* card : view->column(status)->cards())
            ids << card->taskID();
        return ids;
    }
    // A drag of text entering, hovering and dropping on a column, as the window system delivers it.
    static void enter(QWidget* column, const QMimeData& data)
    {
        QDragEnterEvent event(QPoint(20, 60), Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(column, &event);
    }
    static void leave(QWidget* column)
    {
        QDragLeaveEvent event;
        QApplication::sendEvent(column, &event);
    }
    // Sends the enter first, as a column sees one before any drop, and returns whether the drop
    // event ended up accepted. That says nothing about whether a task moved; callers check this in
    // the store.
    static bool drop(QWidget* column, const QMimeData& data)
    {
        enter(column, data);
        QDropEvent event(QPointF(20, 60), Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(column, &event);
        return event.isAccepted();
    }
    // The caller owns the data. Passing *text(...) straight into enter() or drop() works because
    // the temporary lives to the end of the full expression and sendEvent returns only after the
    // event is handled.
    static std::unique_ptr<QMimeData> text(const QString& value)
    {
        auto data = std::make_unique<QMimeData>();
        data->setText(value);
        return data;
    }

    QStringList opened;
    QStringList brokenDown;
    // Declared after the two lists, so it is destroyed before them: the callbacks given to the
    // view write into those lists.
    std::unique_ptr<TaskBoardView> view;
};

} // namespace

TEST_F(TaskBoardTest, ColumnsPerStatusWithoutDoneWhenItIsHidden)
{
    QStringList ids;
    addPhase(QStringLiteral("Build"), { "Parse", "Print" }, &ids);
    addPhase(QStringLiteral("Ship"), { "Package" }, &ids);
    // The middle task is done, which leaves one open task in each phase, so the To Do column has
    // to gather cards across phases.
    store().setStatus(TaskStatus::done, ids[1]);
    TaskBoardView& board = open();
    EXPECT_EQ(columnTitles(), (QStringList { "To Do", "In Progress", "Blocked", "Done" }));
    EXPECT_EQ(cardIDs(TaskStatus::todo), (QStringList { ids[0], ids[2] })) << "every phase, in board order";
    // Changed on the open board, so the columns must follow without the view being built again by
    // the test.
    board.setHidesDone(true);
    EXPECT_EQ(columnTitles(), (QStringList { "To Do", "In Progress", "Blocked" }));
    EXPECT_EQ(cardIDs(TaskStatus::todo), (QStringList { ids[0], ids[2] }));
}

TEST_F(TaskBoardTest, AnEmptyColumnSaysSoAndStillTakesDrops)
{
    QStringList ids;
    addPhase(QStringLiteral("Build"), { "Parse", "Print" }, &ids);
    TaskBoardView& board = open();
    TaskBoardColumn* blocked = board.column(TaskStatus::blocked);
    EXPECT_TRUE(blocked->emptyText()->isVisible());
    EXPECT_EQ(blocked->emptyText()->text(), QStringLiteral("Nothing here"));
    EXPECT_EQ(blocked->countText()->text(), QStringLiteral("0"));

    // The card's own drag data, dropped on Blocked.
    std::unique_ptr<QMimeData> carried(board.card(ids[1])->dragData());
    EXPECT_EQ(carried->text(), ids[1]);
    // Entering without dropping lets the highlight be checked on its own; drop() below then enters
    // the same column a second time, which must do no harm.
    enter(blocked, *carried);
    EXPECT_EQ(board.dropTarget(), TaskStatus::blocked);
    EXPECT_TRUE(blocked->isDropTarget());
    EXPECT_TRUE(drop(blocked, *carried));
    EXPECT_EQ(task(ids[1]).status, TaskStatus::blocked);
    EXPECT_EQ(board.dropTarget(), std::nullopt) << "the highlight goes with the drop";
    EXPECT_EQ(cardIDs(TaskStatus::blocked), QStringList { ids[1] });
    EXPECT_EQ(blocked->countText()->text(), QStringLiteral("1"));
    EXPECT_FALSE(blocked->emptyText()->isVisible());

    // Several ids, one per line, and an id dropped on the column it is in.
    EXPECT_TRUE(
        drop(board.column(TaskStatus::doing), *text(ids[0] + QStringLiteral("\n") + ids[1] + QStringLiteral("\n"))));
    // The first id comes from To Do and the second from Blocked, so one drop collects cards from
    // different columns. The line break at the end of the text adds no further card.
    EXPECT_EQ(cardIDs(TaskStatus::doing), (QStringList { ids[0], ids[1] }));
    EXPECT_TRUE(drop(board.column(TaskStatus::doing), *text(ids[0])));
    EXPECT_EQ(task(ids[0]).status, TaskStatus::doing);
}

TEST_F(TaskBoardTest, TextThatNamesNoTaskIsAcceptedAndChangesNothing)
{
    addPhase(QStringLiteral("Build"), { "Parse" });
    TaskBoardView& board = open();
    // A copy by value, so it keeps the old state and the comparison after the drop covers the
    // whole plan.
    const TaskPlan before = store().plan();
    EXPECT_TRUE(drop(board.column(TaskStatus::done), *text(QStringLiteral("nonsense"))));
    EXPECT_EQ(store().plan(), before);
    EXPECT_EQ(board.dropTarget(), std::nullopt);
}

TEST_F(TaskBoardTest, TheHighlightStaysOnTheColumnADragEnteredLast)
{
    addPhase(QStringLiteral("Build"), { "Parse" });
    TaskBoardView& board = open();
    const auto data = text(QStringLiteral("T1.1"));
    enter(board.column(TaskStatus::todo), *data);
    EXPECT_EQ(board.dropTarget(), TaskStatus::todo);
    enter(board.column(TaskStatus::doing), *data);
    EXPECT_EQ(board.dropTarget(), TaskStatus::doing);
    // A leave of the first column reported late (the window system's order is not ours to choose).
    board.leaveDropTarget(TaskStatus::todo);
    // Leaving counts only for the column that is the current target. Clearing the target on any
    // leave would wipe the highlight of the column just entered.
    EXPECT_EQ(board.dropTarget(), TaskStatus::doing);
    leave(board.column(TaskStatus::doing));
    EXPECT_EQ(board.dropTarget(), std::nullopt);
}

TEST_F(TaskBoardTest, CardsShowChipsAStepBarAndPriorityMarksOnlyWhenThereIsSomethingToShow)
{
    QStringList ids;
    addPhase(QStringLiteral("Build"), { "Plain", "Stepped" }, &ids);
    store().update(ids[0], [](ProjectTask& task) { task.priority = TaskPriority::high; });
    store().addSubtask(QStringLiteral("one"), ids[1]);
    store().addSubtask(QStringLiteral("two"), ids[1]);
    // One of the two steps is done now, which gives the "1/2" chip and a partly filled bar.
    store().toggleSubtask(task(ids[1]).subtasks[0].id, ids[1]);
    TaskBoardView& board = open();
    // The cards differ here from TaskChips, which does list a chip for a high priority.
    EXPECT_TRUE(board.card(ids[0])->chips().empty()) << "priority alone brings no chips";
    EXPECT_FALSE(board.card(ids[0])->showsStepBar());
    EXPECT_TRUE(board.card(ids[1])->showsStepBar());
    ASSERT_EQ(board.card(ids[1])->chips().size(), 1u);
    EXPECT_EQ(board.card(ids[1])->chips()[0].text, QStringLiteral("1/2"));
    EXPECT_EQ(board.card(ids[0])->shown().phaseTitle, QStringLiteral("Build"));
}

TEST_F(TaskBoardTest, AClickOpensThePopoverAndAClickOutsideClosesItAndClearsTheSelection)
{
    QStringList ids;
    addPhase(QStringLiteral("Build"), { "Parse", "Print" }, &ids);
    TaskBoardView& board = open();
    click(board.card(ids[0]));
    EXPECT_EQ(store().selectedTaskID(), ids[0]);
    ASSERT_TRUE(board.popover());
    EXPECT_TRUE(board.popover()->isVisible());
    EXPECT_EQ(board.popover()->detail()->taskID(), ids[0]);
    EXPECT_EQ(board.card(ids[0])->borderColor(), withOpacity(systemColor(TintColor::blue, board.palette()), 0.6));

    // A click anywhere outside the popover.
    const QPoint outside = board.column(TaskStatus::done)->mapTo(&board, QPoint(40, 300));
    ASSERT_FALSE(board.popover()->geometry().contains(board.mapToGlobal(outside)));
    // Sent to the window rather than to a widget, so that Qt decides who receives it, as with a
    // real click. The board is its own top-level window, so its coordinates are also the window's.
    QTest::mouseClick(board.window()->windowHandle(), Qt::LeftButton, {}, outside);
    // The popover need not be gone when the click returns, so its end is polled for.
    ASSERT_TRUE(waitUntil([&] { return !board.popover(); }));
    EXPECT_EQ(store().selectedTaskID(), std::nullopt);

    // Deleting from the popover clears the selection first.
    click(board.card(ids[1]));
    ASSERT_TRUE(board.popover());
    // The button is found by its object name; renaming it in the detail view breaks this lookup.
    click(board.popover()->detail()->findChild<QAbstractButton*>(QStringLiteral("taskDelete")));
    EXPECT_FALSE(store().plan().task(ids[1]));
    EXPECT_EQ(store().selectedTaskID(), std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return !board.popover(); }));
}

TEST_F(TaskBoardTest, TheCardMenuListsEveryPhaseAndDeletesWithoutTouchingTheSelection)
{
    QStringList ids;
    const QString build = addPhase(QStringLiteral("Build"), { "Parse", "Print" }, &ids);
    const QString ship = addPhase(QStringLiteral("Ship"), {});
    TaskBoardView& board = open();
    // The menu is returned to the test, which triggers its actions directly, so no pointer
    // position inside the menu matters.
    QMenu* menu = board.openCardMenu(ids[0], board.mapToGlobal(QPoint(40, 40)));
    EXPECT_EQ(actionTexts(*menu), (QStringList { "Move to Phase", "Break Down", "—", "Delete" }));
    QMenu* move = action(*menu, QStringLiteral("Move to Phase"))->menu();
    EXPECT_EQ(actionTexts(*move), (QStringList { "Build", "Ship" })) << "its own phase included";
    const TaskPlan before = store().plan();
    action(*move, QStringLiteral("Build"))->trigger();
    EXPECT_EQ(store().plan(), before) << "moving into its own phase changes nothing";
    action(*move, QStringLiteral("Ship"))->trigger();
    EXPECT_EQ(store().plan().phaseID(ids[0]), ship);
    closeMenus();

    store().setSelectedTaskID(ids[1]);
    action(*board.openCardMenu(ids[1], board.mapToGlobal(QPoint(40, 40))), QStringLiteral("Delete"))->trigger();
    closeMenus();
    EXPECT_FALSE(store().plan().task(ids[1]));
    // Unlike the popover's delete, the menu's delete leaves the selection alone even when it names
    // the deleted task. Code that reads selectedTaskID() must therefore expect an id that the plan
    // no longer holds.
    EXPECT_EQ(store().selectedTaskID(), ids[1]);
    Q_UNUSED(build);
}

TEST_F(TaskBoardTest, PicturesOfTheBoardWithADropHighlightAndAnOpenPopover)
{
    QStringList ids;
    addPhase(QStringLiteral("Parser"),
        { "Write the tokenizer", "Parse expressions with precedence climbing",
            "Error recovery that keeps going after the first mistake" },
        &ids);
    addPhase(QStringLiteral("Release"), { "Package for Debian", "Release notes" }, &ids);
    // The statuses are spread so that all four columns hold a card: ids[0] is done, ids[2] in
    // progress, ids[4] blocked, and ids[1] and ids[3] stay in To Do.
    store().setStatus(TaskStatus::done, ids[0]);
    store().setStatus(TaskStatus::doing, ids[2]);
    // This task fills the fields that the popover and the chips can show, including a dependency
    // on ids[2], which is still in progress.
    store().update(ids[1], [&](ProjectTask& task) {
        task.priority = TaskPriority::high;
        task.estimate = QStringLiteral("2d");
        task.dependsOn = { ids[2] };
        task.files = { QStringLiteral("src/parser/Expression.cpp") };
        task.acceptance = { QStringLiteral("1 + 2 * 3 parses as 1 + (2 * 3)") };
    });
    store().addSubtask(QStringLiteral("Table of operators"), ids[1]);
    store().addSubtask(QStringLiteral("Climb by binding power"), ids[1]);
    store().toggleSubtask(task(ids[1]).subtasks[0].id, ids[1]);
    store().update(ids[3], [](ProjectTask& task) { task.priority = TaskPriority::low; });
    store().setStatus(TaskStatus::blocked, ids[4]);

    TaskBoardView& board = open(false, { 1160, 620 });
    board.setMeetHighlights({ ids[3] }, {});
    click(board.card(ids[1]));
    ASSERT_TRUE(board.popover());
    // Neither a leave nor a drop follows, so the highlight is still there when the pictures are
    // taken.
    enter(board.column(TaskStatus::done), *text(ids[3]));
    QApplication::processEvents();

    // The board with its popover drawn where it stands on screen.
    const auto picture = [&](const QString& name) {
        for (const auto& [scheme, suffix] :
            { std::pair { ColorScheme::light, "-light" }, { ColorScheme::dark, "-dark" } }) {
            // The events are processed before grabbing, so that the widgets have taken up the new
            // colours.
            applyColorScheme(scheme);
            QApplication::processEvents();
            QPixmap image = board.grab();
            QPainter painter(&image);
            // The popover is a window of its own and missing from the board's grab, so it is
            // painted on top at its screen position mapped back into the board.
            painter.drawPixmap(board.mapFromGlobal(board.popover()->pos()), board.popover()->grab());
            // Painting has to end before the pixmap is saved, while the painter is still active on
            // it.
            painter.end();
            QDir().mkpath(QStringLiteral(MIROVANTI_BINARY_DIR "/pictures"));
            EXPECT_TRUE(image.save(QStringLiteral(MIROVANTI_BINARY_DIR "/pictures/") + name + QLatin1String(suffix)
                + QStringLiteral(".png")));
        }
        // The colour scheme outlives this lambda, so it is put back to light for whatever runs
        // next.
        applyColorScheme(ColorScheme::light);
    };
    picture(QStringLiteral("task-board-wide"));
    // The same board is made narrower with its popover still open, so the second pair shows the
    // layout adapting rather than starting afresh.
    board.resize(700, 620);
    picture(QStringLiteral("task-board-narrow"));
}

// A card's estimate chip shows an estimate of a megabyte (a file edited by hand) cut.
TEST_F(TaskBoardTest, AMegabyteEstimateShowsCutOnItsCard)
{
    QStringList ids;
    addPhase(QStringLiteral("Build"), { QStringLiteral("Write the parser") }, &ids);
    store().update(
        ids[0], [](ProjectTask& task) { task.estimate = QStringLiteral("3 days ") + QString(1 << 20, u'x'); });
    TaskBoardView& board = open();
    const QList<TaskBoardCard*> cards = board.column(TaskStatus::todo)->cards();
    ASSERT_EQ(cards.size(), 1);
    const auto& chips = cards[0]->chips();
    // Searched by symbol, so the test doesn't depend on where the estimate stands among the chips.
    // The iterator is checked against end() before it is used.
    const auto clock = std::find_if(
        chips.begin(), chips.end(), [](const TaskChipSpec& chip) { return chip.symbol == QLatin1String("clock"); });
    ASSERT_NE(clock, chips.end());
    // The stored estimate has 7 + 1048576 characters; the chip keeps one more than the limit.
    EXPECT_EQ(clock->text.size(), ProjectTask::estimateLimit + 1);
    // Cutting by length doesn't settle the width in pixels, so the chips as shown are measured
    // too: each must fit the card's width less 16.
    for (const TaskChipSpec& chip : cards[0]->shownChips())
        EXPECT_LE(TaskPaint::chipSize(chip.text).width(), cards[0]->width() - 16) << chip.text.toStdString();
    saveWidgetPictures(board, QStringLiteral("task-board-long-estimate"));
}
