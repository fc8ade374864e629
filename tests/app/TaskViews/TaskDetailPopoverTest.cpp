/*
 * Clicks cards on a shown task board and checks the popover that opens: first how its dependency
 * chips fit, then where it stands. Both tests fill the fixture's store, build the board on it,
 * show it and wait until the window is exposed, because the checks compare real widths and
 * positions. A click on a card leads to board->popover(), whose detail() holds the chips. The
 * popover belongs to one click, so a test that opens several has to close each and wait until it
 * is gone.
 */
#include "app/Views/TaskViews/TaskBoardView.h"
#include "app/Views/TaskViews/TaskDetailView.h"
#include "tests/app/TaskViews/TaskViewsFixture.h"
#include "tests/support/WidgetPicture.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

class TaskDetailPopoverTest : public TaskViewsTest {
protected:
    // As a member of the derived fixture, the board is destroyed before the members of the base
    // fixture.
    std::unique_ptr<TaskBoardView> board;
};

} // namespace

TEST_F(TaskDetailPopoverTest, ALongWaitingOnChipElidesInsideThePopoverWhichDrawsTheOnlyFrame)
{
    QStringList ids;
    addPhase(QStringLiteral("Parser"),
        { "Tokens", "Expressions",
            "Error recovery that keeps going after the first mistake and reports every later one as well" },
        &ids);
    // The long title ids[2] is named first and the short ids[0] second, so one list holds a chip
    // that must be cut and one that must not.
    store().update(ids[1], [&](ProjectTask& task) { task.dependsOn = { ids[2], ids[0] }; });
    board = std::make_unique<TaskBoardView>(store(), TintColor::blue, false, TaskBoardView::Actions {});
    board->resize(900, 560);
    board->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(board.get()));
    click(board->card(ids[1]));
    ASSERT_TRUE(board->popover());
    TaskDetailView* detail = board->popover()->detail();
    EXPECT_FALSE(detail->isFramed()) << "the popover's own frame is the only one";
    QApplication::processEvents();

    std::vector<TaskChip*> chips;
    // The detail may hold other chips too, so the two dependency chips are picked by the task id
    // their text begins with.
    for (TaskChip* chip : detail->findChildren<TaskChip*>())
        if (chip->spec().text.startsWith(ids[2]) || chip->spec().text.startsWith(ids[0]))
            chips.push_back(chip);
    ASSERT_EQ(chips.size(), 2u);
    for (TaskChip* chip : chips) {
        const QRect inDetail(chip->mapTo(detail, QPoint(0, 0)), chip->size());
        EXPECT_TRUE(detail->rect().contains(inDetail)) << chip->spec().text.toStdString();
        EXPECT_EQ(shownToolTip(chip->toolTip()), chip->spec().text) << "the whole text in its tooltip";
    }
    TaskChip* longChip = chips[0]->spec().text.startsWith(ids[2]) ? chips[0] : chips[1];
    EXPECT_LT(longChip->width(), longChip->sizeHint().width());
    EXPECT_TRUE(longChip->shownText().endsWith(QChar(0x2026))) << longChip->shownText().toStdString();
    // With the one-character ellipsis chopped off, what is left must be an unchanged beginning of
    // the full text.
    EXPECT_TRUE(longChip->spec().text.startsWith(longChip->shownText().chopped(1)));
    TaskChip* shortChip = longChip == chips[0] ? chips[1] : chips[0];
    EXPECT_EQ(shortChip->shownText(), shortChip->spec().text);
    saveWidgetPictures(*board->popover(), QStringLiteral("task-board-popover"));
}

TEST_F(TaskDetailPopoverTest, ThePopoverStandsInsideTheWindowBesideAnyCard)
{
    QStringList ids;
    addPhase(QStringLiteral("Parser"), { "Tokens", "Expressions" }, &ids);
    store().setStatus(TaskStatus::doing, ids[1]);
    board = std::make_unique<TaskBoardView>(store(), TintColor::blue, false, TaskBoardView::Actions {});
    // A window narrower than the screen, so that the screen's edge is not the one that counts.
    board->setGeometry(40, 40, 520, 520);
    board->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(board.get()));
    // The board's area in screen coordinates, the same ones in which a window's frameGeometry() is
    // given.
    const QRect window(board->mapToGlobal(QPoint(0, 0)), board->size());
    for (const QString& id : ids) {
        ASSERT_TRUE(board->card(id)) << id.toStdString();
        click(board->card(id));
        ASSERT_TRUE(board->popover()) << id.toStdString();
        ASSERT_LE(board->popover()->width(), window.width());
        EXPECT_TRUE(window.contains(board->popover()->frameGeometry()))
            << id.toStdString() << ": " << board->popover()->frameGeometry().x() << "+"
            << board->popover()->frameGeometry().width() << " in " << window.x() << "+" << window.width();
        board->popover()->close();
        // Without this wait the next round could find the popover of the previous card still in
        // popover().
        ASSERT_TRUE(waitUntil([&] { return !board->popover(); }));
    }
}
