/*
 * Tests the small controls that the task views are built from: progress bar, chips, status button,
 * the two menus and the inline text field. Apart from the field, they are given a value and report
 * a user's choice through a callback without changing their own value. The field is bound to the
 * store instead, and its edits are checked there. Where a getter can't show the result, the widget
 * is grabbed and single pixels are compared.
 */
#include "app/Views/TaskViews/TaskComponents.h"
#include "app/Style/SystemStyle.h"
#include "tests/app/TaskViews/TaskViewsFixture.h"

#include <QContextMenuEvent>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

using TaskControlsTest = TaskViewsTest;

// Has something for each chip that is taken from the task itself: a high priority, two of five
// steps done, an estimate and three files. The ids it waits for are not set here, as TaskChips
// receives them separately.
ProjectTask fullTask()
{
    ProjectTask task(QStringLiteral("T1.1"), QStringLiteral("Ship it"));
    task.priority = TaskPriority::high;
    for (int index = 0; index < 5; ++index)
        task.subtasks.push_back({ QStringLiteral("S%1").arg(index), QStringLiteral("step"), index < 2 });
    task.estimate = QStringLiteral("2h");
    task.files = { QStringLiteral("a.cpp"), QStringLiteral("b.cpp"), QStringLiteral("c.cpp") };
    return task;
}

} // namespace

TEST_F(TaskControlsTest, TheProgressBarFillsByDoneOverTotalAndTurnsGreenWhenComplete)
{
    const QColor tint(10, 20, 200);
    TaskProgressBar bar(3);
    // The tint is a function of the palette, so it can follow a change of colours; this one
    // returns a fixed colour that the pixel checks can recognise.
    bar.setTint([tint](const QPalette&) { return tint; });
    bar.resize(80, 3);
    const QColor green = systemColor(TintColor::green, bar.palette());
    struct Case {
        int done, total;
        qreal fraction;
        QColor fill;
    };
    // A total of 0 gives the fraction 0 and keeps the tint: nothing to do is not the same as
    // complete. A negative count is held at 0 rather than giving -0.25.
    for (const Case& test :
        { Case { 0, 0, 0, tint }, Case { 4, 4, 1, green }, Case { 3, 4, 0.75, tint }, Case { -1, 4, 0, tint } }) {
        bar.setProgress(test.done, test.total);
        EXPECT_DOUBLE_EQ(bar.fraction(), test.fraction) << test.done << "/" << test.total;
        EXPECT_EQ(bar.fillColor(), test.fill) << test.done << "/" << test.total;
    }
    // What is drawn: three quarters of the width filled in the tint, the rest track only.
    bar.setProgress(3, 4);
    // Three quarters of 80 is 60, so x = 30 lies inside the fill and x = 70 beyond it; y = 1 is
    // the middle of the three rows, away from the edges.
    const QImage drawn = bar.grab().toImage();
    EXPECT_EQ(drawn.pixelColor(30, 1).rgb(), tint.rgb());
    EXPECT_NE(drawn.pixelColor(70, 1).rgb(), tint.rgb());
    bar.setProgress(0, 0);
    EXPECT_NE(bar.grab().toImage().pixelColor(30, 1).rgb(), tint.rgb()) << "no total, no fill";
}

TEST_F(TaskControlsTest, ChipsSummariseATaskInTheirOrder)
{
    TaskChips chips;
    chips.setTask(fullTask(), { QStringLiteral("T1"), QStringLiteral("T2") });
    // The order is part of the contract: priority, what the task waits for, steps, estimate,
    // files. The files chip shows their number, not their names.
    const std::vector<TaskChipSpec> expected {
        { QStringLiteral("arrow.up"), QStringLiteral("High"), TaskTone::red },
        { QStringLiteral("arrow.triangle.branch"), QStringLiteral("T1, T2"), TaskTone::orange },
        { QStringLiteral("checklist"), QStringLiteral("2/5"), TaskTone::muted },
        { QStringLiteral("clock"), QStringLiteral("2h"), TaskTone::muted },
        { QStringLiteral("doc.text"), QStringLiteral("3"), TaskTone::muted },
    };
    EXPECT_EQ(chips.chips(), expected);
    EXPECT_GT(chips.sizeHint().width(), 100);

    // Reuses the widget that just held five chips, so leftovers from the earlier task would show
    // up here. With no chips the size hint drops to nothing, so the row claims no space.
    chips.setTask(ProjectTask(QStringLiteral("T1.2"), QStringLiteral("Plain")), {});
    EXPECT_TRUE(chips.chips().empty()) << "a plain task shows no chip";
    EXPECT_EQ(chips.sizeHint(), QSize(0, 0));

    ProjectTask low(QStringLiteral("T1.3"), QStringLiteral("Low"));
    low.priority = TaskPriority::low;
    chips.setTask(low, {});
    ASSERT_EQ(chips.chips().size(), 1u);
    EXPECT_EQ(
        chips.chips()[0], (TaskChipSpec { QStringLiteral("arrow.down"), QStringLiteral("Low"), TaskTone::muted }));
}

TEST_F(TaskControlsTest, TheStatusButtonOnlyAsksToAdvanceAndItsMenuSetsEvenTheCurrentStatus)
{
    int advances = 0;
    std::vector<TaskStatus> set;
    TaskStatusButton button(
        13, [&] { ++advances; }, [&](TaskStatus status) { set.push_back(status); });
    button.setStatus(TaskStatus::blocked);
    button.show();
    EXPECT_EQ(button.size(), QSize(22, 22));
    EXPECT_EQ(button.toolTip(), QStringLiteral("Blocked \u2014 click to advance"));
    EXPECT_EQ(taskStatusColor(TaskStatus::blocked, button.palette()), systemColor(TintColor::orange, button.palette()));
    const QColor orange = systemColor(TintColor::orange, button.palette());
    // Counts the pixels close to orange, adding up the differences in red, green and blue. A sum
    // below 90 is accepted instead of an exact match, because smoothed edges blend with the
    // background.
    const auto orangePixels = [&] {
        const QImage drawn = button.grab().toImage();
        int count = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                const QColor pixel = drawn.pixelColor(x, y);
                count += std::abs(pixel.red() - orange.red()) + std::abs(pixel.green() - orange.green())
                        + std::abs(pixel.blue() - orange.blue())
                    < 90;
            }
        return count;
    };
    EXPECT_GT(orangePixels(), 0) << "the symbol is drawn in orange";
    // The counterpart to the check above: with another status no orange is left, so the pixels
    // counted before came from the symbol and not from the button's surroundings.
    button.setStatus(TaskStatus::todo);
    EXPECT_EQ(orangePixels(), 0);
    button.setStatus(TaskStatus::blocked);

    // A click only calls the first callback. Whoever owns the button works out the next status and
    // hands it back through setStatus().
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(advances, 1);
    EXPECT_TRUE(set.empty()) << "a click does not choose a status";
    EXPECT_EQ(button.status(), TaskStatus::blocked) << "the button shows what it is given";

    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5), button.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&button, &menuEvent);
    QMenu* menu = openMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(actionTexts(*menu), (QStringList { "To Do", "In Progress", "Blocked", "Done" }));
    // Blocked is already the current status, and it is reported all the same; the menu doesn't
    // filter out a choice that changes nothing. The count of advances stays at 1, so the two
    // callbacks don't mix.
    action(*menu, QStringLiteral("Blocked"))->trigger();
    EXPECT_EQ(set, std::vector<TaskStatus> { TaskStatus::blocked });
    EXPECT_EQ(advances, 1);
}

TEST_F(TaskControlsTest, StatusAndPriorityMenusOfferEveryValueAndReportTheCurrentOneToo)
{
    std::vector<TaskStatus> statuses;
    TaskStatusMenu status([&](TaskStatus chosen) { statuses.push_back(chosen); });
    status.setStatus(TaskStatus::doing);
    status.show();
    EXPECT_EQ(status.text(), QStringLiteral("In Progress"));
    QTest::mouseClick(&status, Qt::LeftButton);
    QMenu* menu = openMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(actionTexts(*menu), (QStringList { "To Do", "In Progress", "Blocked", "Done" }));
    for (QAction* entry : menu->actions())
        EXPECT_FALSE(entry->isChecked()) << "no entry marks the current value";
    action(*menu, QStringLiteral("In Progress"))->trigger();
    EXPECT_EQ(statuses, std::vector<TaskStatus> { TaskStatus::doing });
    // Closes the first menu before the second control opens its own, so the two can't be confused.
    closeMenus();

    std::vector<TaskPriority> priorities;
    TaskPriorityMenu priority([&](TaskPriority chosen) { priorities.push_back(chosen); });
    priority.setPriority(TaskPriority::high);
    EXPECT_EQ(priority.text(), QStringLiteral("High"));
    // Opened through its own method, so this control needs neither showing nor a click.
    QMenu* priorityMenu = priority.openMenu();
    EXPECT_EQ(actionTexts(*priorityMenu), (QStringList { "Low", "Normal", "High" }));
    action(*priorityMenu, QStringLiteral("Low"))->trigger();
    EXPECT_EQ(priorities, std::vector<TaskPriority> { TaskPriority::low });
}

TEST_F(TaskControlsTest, TheInlineFieldWritesEveryKeystrokeAndShowsItsBoxOnlyWhileFocused)
{
    const QString phase = addPhase(QStringLiteral("Build"), {});
    QWidget window;
    auto* field = new TaskInlineField(
        QStringLiteral("Phase"), systemFont(12.5),
        [](const QPalette& palette) { return labelColor(LabelLevel::primary, palette); }, &window);
    // A second widget that can take the focus, so that the field can be seen both without it and
    // after losing it.
    auto* other = new QLineEdit(&window);
    other->move(0, 40);
    field->resize(200, 24);
    field->bind(store().phaseTitleBinding(phase));
    window.resize(220, 80);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(field->text(), QStringLiteral("Build"));
    EXPECT_FALSE(field->hasFrame());

    other->setFocus();
    // Focus may arrive only after the window becomes active, so it is waited for; a grab taken too
    // early would show the wrong state.
    ASSERT_TRUE(waitUntil([&] { return other->hasFocus(); }));
    // A point by the left edge, halfway down the 24 pixels of height, where the box shows but the
    // text should not reach.
    const QColor unfocusedCorner = field->grab().toImage().pixelColor(1, 12);
    field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    EXPECT_NE(field->grab().toImage().pixelColor(1, 12), unfocusedCorner) << "a faint box while focused";

    // Moves the cursor behind "Build" first, so that the typed letters are appended wherever the
    // focus had put it.
    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClicks(field, QStringLiteral("er "));
    EXPECT_EQ(store().plan().phases[0].title, QStringLiteral("Builder"))
        << "each keystroke is an edit, trimmed by the store";
    EXPECT_EQ(field->text(), QStringLiteral("Builder ")) << "what is typed stays as typed";
    // Shows why the field must not take the trimmed title back while typing: the space would be
    // lost and the next letter would give "Builders" instead of "Builder s".
    QTest::keyClicks(field, QStringLiteral("s"));
    EXPECT_EQ(store().plan().phases[0].title, QStringLiteral("Builder s"));

    other->setFocus();
    ASSERT_TRUE(waitUntil([&] { return !field->hasFocus(); }));
    EXPECT_EQ(field->grab().toImage().pixelColor(1, 12), unfocusedCorner) << "plain text again once the focus leaves";
}
