/*
 * Drives the detail pane of a single task with key presses and clicks, and reads the outcome back
 * from the store. An edit goes from the field to the store, the store emits planChanged, and the
 * connection made in open() passes the changed task back through setTask, as a host would. Opening
 * a file, breaking down and deleting go out through callbacks that here just record the call.
 * Tests arrange the store, call open(), and find the pane's widgets by object name, looking them
 * up again after a change because a redraw may replace them.
 */
#include "app/Views/TaskViews/TaskDetailView.h"
#include "app/Views/TaskViews/TaskViewParts.h"
#include "tests/app/TaskViews/TaskViewsFixture.h"
#include "tests/support/WidgetPicture.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

class TaskDetailTest : public TaskViewsTest {
protected:
    void SetUp() override
    {
        // After the base set-up each test starts with one phase of two tasks: ids[0] is "Write the
        // parser" and ids[1] is "Wire the parser".
        TaskViewsTest::SetUp();
        addPhase(
            QStringLiteral("Build"), { QStringLiteral("Write the parser"), QStringLiteral("Wire the parser") }, &ids);
    }
    // The detail of a task as the host makes it, shown in a window.
    TaskDetailView& open(const QString& taskID)
    {
        // The callbacks record what the pane asks for and leave the store alone, so a test can
        // tell a request from an edit the pane makes itself.
        TaskDetailView::Actions actions;
        actions.openFile = [this](const QString& path) { opened << path; };
        actions.breakDown = [this] { ++breakDowns; };
        actions.remove = [this] { ++removals; };
        // Assigning to view destroys the pane of an earlier call, so a reference returned by
        // open() holds until the next open().
        view = std::make_unique<TaskDetailView>(store(), task(taskID), TintColor::blue, actions);
        // The view is the context object, so the connection ends with it and the lambda does not
        // run for a destroyed pane. A task that has left the plan gives an empty optional and no
        // setTask, which leaves the pane to notice the removal by itself.
        QObject::connect(&store(), &TaskStore::planChanged, view.get(), [this] {
            if (const std::optional<ProjectTask> current = store().plan().task(view->taskID()))
                view->setTask(*current);
        });
        // The width is fixed at 360 and the height follows the size hint. The long file name test
        // needs a pane this narrow for its chip to be cut.
        view->resize(360, view->sizeHint().height());
        view->show();
        return *view;
    }
    std::vector<TaskChip*> chips(const char* objectName = nullptr) const
    {
        std::vector<TaskChip*> found;
        for (TaskChip* chip : view->findChildren<TaskChip*>())
            if (!objectName
                || (chip->parentWidget() && chip->parentWidget()->objectName() == QLatin1String(objectName)))
                found.push_back(chip);
        return found;
    }

    QStringList ids;
    QStringList opened;
    int breakDowns = 0;
    int removals = 0;
    std::unique_ptr<TaskDetailView> view;
};

} // namespace

TEST_F(TaskDetailTest, ATaskWithoutDependenciesOrFilesShowsOnlyStepsAndChecks)
{
    TaskDetailView& detail = open(ids[0]);
    EXPECT_EQ(detail.sectionTitles(), (QStringList { "STEPS", "DONE WHEN" }));
    EXPECT_EQ(detail.titleField()->text(), QStringLiteral("Write the parser"));
    EXPECT_EQ(
        detail.descriptionField()->placeholderText(), QStringLiteral("What this is and how to approach it\u2026"));
    EXPECT_EQ(detail.estimateField()->placeholderText(), QStringLiteral("estimate"));
    EXPECT_TRUE(detail.findChildren<QWidget*>(QStringLiteral("taskStep")).isEmpty());

    // No event loop turn lies between this update and the check below, so the new sections must be
    // there by the time update() returns. They join in a fixed order: WAITING ON before STEPS,
    // FILES after DONE WHEN.
    store().update(ids[0], [](ProjectTask& task) {
        task.files = { QStringLiteral("src/a.cpp") };
        task.dependsOn = { QStringLiteral("T9") };
    });
    EXPECT_EQ(detail.sectionTitles(), (QStringList { "WAITING ON", "STEPS", "DONE WHEN", "FILES" }));
}

TEST_F(TaskDetailTest, DependencyChipsFollowTheLiveBoard)
{
    // The unknown id comes first on purpose: the chips are expected in the order of dependsOn, so
    // T404 is chip 0 and ids[1] is chip 1.
    store().update(ids[0], [&](ProjectTask& task) { task.dependsOn = { QStringLiteral("T404"), ids[1] }; });
    store().setStatus(TaskStatus::doing, ids[1]);
    TaskDetailView& detail = open(ids[0]);
    // Collects the chips afresh on each call, since a status change may rebuild them. Chips in the
    // tint tone are left out, which leaves the green and orange ones that tell met from unmet
    // dependencies.
    auto dependencyChips = [&] {
        std::vector<TaskChipSpec> specs;
        for (TaskChip* chip : detail.findChildren<TaskChip*>())
            if (chip->spec().tone != TaskTone::tint)
                specs.push_back(chip->spec());
        return specs;
    };
    // A dependency found on the board shows its id, a middle dot and its title; T404 has no task
    // to take a title from and shows the id alone.
    const QString waitingOn = ids[1] + QStringLiteral(" \u00B7 Wire the parser");
    EXPECT_EQ(dependencyChips(),
        (std::vector<TaskChipSpec> {
            { QStringLiteral("checkmark.circle.fill"), QStringLiteral("T404"), TaskTone::green },
            { QStringLiteral("circle"), waitingOn, TaskTone::orange } }))
        << "an unknown id counts as met; a task in progress does not";

    store().setStatus(TaskStatus::done, ids[1]);
    EXPECT_EQ(
        dependencyChips()[1], (TaskChipSpec { QStringLiteral("checkmark.circle.fill"), waitingOn, TaskTone::green }))
        << "green once the task it waits on is done";
}

TEST_F(TaskDetailTest, AddingStepsAndChecksTrimsBlankEntriesDifferently)
{
    TaskDetailView& detail = open(ids[0]);
    QLineEdit* step = detail.stepField();
    QLineEdit* check = detail.checkField();

    // Return is what submits the entry, so the spaces alone have not touched the store yet.
    QTest::keyClicks(step, QStringLiteral("   "));
    QTest::keyClick(step, Qt::Key_Return);
    EXPECT_TRUE(task(ids[0]).subtasks.empty()) << "a blank step adds nothing";
    EXPECT_EQ(step->text(), QString()) << "and the field is cleared";

    // The outer spaces are trimmed and the inner ones kept: " Read the grammar " is stored as
    // "Read the grammar".
    QTest::keyClicks(step, QStringLiteral(" Read the grammar "));
    QTest::keyClick(step, Qt::Key_Return);
    ASSERT_EQ(task(ids[0]).subtasks.size(), 1u);
    EXPECT_EQ(task(ids[0]).subtasks[0].title, QStringLiteral("Read the grammar"));
    EXPECT_EQ(detail.findChildren<QWidget*>(QStringLiteral("taskStep")).size(), 1);

    QTest::keyClicks(check, QStringLiteral("   "));
    QTest::keyClick(check, Qt::Key_Return);
    EXPECT_TRUE(task(ids[0]).acceptance.isEmpty()) << "a blank check adds nothing";
    EXPECT_EQ(check->text(), QStringLiteral("   ")) << "and the spaces stay in the field";

    // The trailing newline is trimmed like the spaces, so " x \n" is stored as "x". This time an
    // entry was added, and so the field is cleared, unlike after the blank one.
    check->setText(QStringLiteral(" x \n"));
    QTest::keyClick(check, Qt::Key_Return);
    EXPECT_EQ(task(ids[0]).acceptance, QStringList { QStringLiteral("x") });
    EXPECT_EQ(check->text(), QString());
}

TEST_F(TaskDetailTest, StepsToggleAndGoAndChecksGoByTheirPosition)
{
    // Both steps and the three checks are in the store before the pane opens, so button 0 belongs
    // to "One" and button 1 to "Two".
    store().addSubtask(QStringLiteral("One"), ids[0]);
    store().addSubtask(QStringLiteral("Two"), ids[0]);
    store().update(ids[0], [](ProjectTask& task) { task.acceptance = { "a", "b", "c" }; });
    TaskDetailView& detail = open(ids[0]);

    click(detail.findChildren<QAbstractButton*>(QStringLiteral("taskStepCheck")).at(0));
    EXPECT_TRUE(task(ids[0]).subtasks[0].done);
    // The row is looked up after the click, because toggling changes the plan and the pane may
    // have drawn its steps anew.
    auto* firstTitle = detail.findChildren<QWidget*>(QStringLiteral("taskStep")).at(0)->findChild<TaskText*>();
    ASSERT_TRUE(firstTitle);
    EXPECT_TRUE(firstTitle->isStruck()) << "a done step is struck through";

    click(detail.findChildren<QAbstractButton*>(QStringLiteral("taskStepRemove")).at(1));
    ASSERT_EQ(task(ids[0]).subtasks.size(), 1u);
    EXPECT_EQ(task(ids[0]).subtasks[0].title, QStringLiteral("One"));

    // The last of three checks, drawn before the board lost one of them, removes nothing.
    QAbstractButton* thirdRemove = detail.findChildren<QAbstractButton*>(QStringLiteral("taskCheckRemove")).at(2);
    // With the connection in place the update below would reach setTask and could replace the
    // button held in thirdRemove. Cut off, the button still stands for position 2, while the list
    // shrinks to "b" and "c" at positions 0 and 1, so the click points past the end.
    QObject::disconnect(&store(), &TaskStore::planChanged, view.get(), nullptr); // the host has not redrawn yet
    store().update(ids[0], [](ProjectTask& task) { task.acceptance.removeFirst(); });
    click(thirdRemove);
    EXPECT_EQ(task(ids[0]).acceptance, (QStringList { "b", "c" }));
}

TEST_F(TaskDetailTest, AFileChipShowsTheLastComponentAndHandsOverTheWholePath)
{
    store().update(ids[0], [](ProjectTask& task) {
        // The trailing slash must not yield an empty last component: the chip reads "c.txt", while
        // the tooltip and the callback get the path with its slash. The second path looks like
        // HTML, which a Qt tooltip would render if it were not escaped.
        task.files = { QStringLiteral("a/b/c.txt/"), QStringLiteral("<b>x</b>") };
    });
    TaskDetailView& detail = open(ids[0]);
    const QList<QAbstractButton*> files = detail.findChildren<QAbstractButton*>(QStringLiteral("taskFile"));
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0]->findChild<TaskChip*>()->spec().text, QStringLiteral("c.txt"));
    EXPECT_EQ(shownToolTip(files[0]->toolTip()), QStringLiteral("a/b/c.txt/"));
    EXPECT_EQ(shownToolTip(files[1]->toolTip()), QStringLiteral("<b>x</b>")) << "a path is never markup";
    click(files[0]);
    EXPECT_EQ(opened, QStringList { QStringLiteral("a/b/c.txt/") });

    click(detail.findChild<QAbstractButton*>(QStringLiteral("taskBreakDown")));
    click(detail.findChild<QAbstractButton*>(QStringLiteral("taskDelete")));
    EXPECT_EQ(breakDowns, 1);
    EXPECT_EQ(removals, 1);
    EXPECT_TRUE(store().plan().task(ids[0])) << "the view removes nothing itself";
}

TEST_F(TaskDetailTest, ALongFileNameIsElidedWithinItsChipAndWholeInTheTooltip)
{
    const QString name = QStringLiteral("a-very-long-generated-module-name-that-no-detail-pane-is-wide-enough-for.tsx");
    store().update(ids[0], [&](ProjectTask& task) { task.files = { QStringLiteral("src/") + name, QStringLiteral("b.txt") }; });
    TaskDetailView& detail = open(ids[0]);
    // Lets pending layout work run, so that the geometry compared below is the settled one.
    QApplication::processEvents();
    const QList<QAbstractButton*> files = detail.findChildren<QAbstractButton*>(QStringLiteral("taskFile"));
    ASSERT_EQ(files.size(), 2);
    const QWidget* section = files[0]->parentWidget();
    // The button's rectangle in the coordinates of its section, so that its right edge can be
    // compared with the section's contents.
    const QRect chipArea(files[0]->mapTo(section, QPoint(0, 0)), files[0]->size());
    EXPECT_LE(chipArea.right(), section->contentsRect().right()) << "the chip stays within the pane";
    const TaskChip* chip = files[0]->findChild<TaskChip*>();
    EXPECT_EQ(chip->geometry(), files[0]->rect()) << "the chip fills its button";
    // A cut name has fewer characters than the whole one even with the ellipsis added, and the
    // tooltip and the click still carry the full path.
    EXPECT_LT(chip->shownText().size(), name.size());
    EXPECT_TRUE(chip->shownText().endsWith(QChar(0x2026))) << chip->shownText().toStdString();
    EXPECT_EQ(shownToolTip(files[0]->toolTip()), QStringLiteral("src/") + name);
    EXPECT_EQ(files[1]->findChild<TaskChip*>()->shownText(), QStringLiteral("b.txt")) << "a short name stays whole";
    saveWidgetPictures(detail, QStringLiteral("task-detail-long-file"));
    click(files[0]);
    EXPECT_EQ(opened, QStringList { QStringLiteral("src/") + name });
}

TEST_F(TaskDetailTest, TextFieldsEditTheBoardKeystrokeByKeystrokeAndGoBlankWhenTheTaskGoes)
{
    TaskDetailView& detail = open(ids[0]);
    // End puts the cursor behind the last letter, so that "s" turns the title into "Write the
    // parsers".
    QTest::keyClick(detail.titleField(), Qt::Key_End);
    QTest::keyClicks(detail.titleField(), QStringLiteral("s"));
    EXPECT_EQ(task(ids[0]).title, QStringLiteral("Write the parsers"));
    QTest::keyClicks(detail.estimateField(), QStringLiteral("3d"));
    EXPECT_EQ(task(ids[0]).estimate, QStringLiteral("3d"));
    QTest::keyClicks(detail.descriptionField(), QStringLiteral("Line"));
    EXPECT_EQ(task(ids[0]).detail, QStringLiteral("Line"));

    store().update(ids[0], [](ProjectTask& task) { task.estimate = QStringLiteral("1w"); });
    EXPECT_EQ(detail.estimateField()->text(), QStringLiteral("1w")) << "an edit made elsewhere shows at once";

    // The connection from open() skips a task that is no longer in the plan, so the blank fields
    // below are the pane's own doing.
    store().removeTask(ids[0]);
    EXPECT_EQ(detail.titleField()->text(), QString());
    EXPECT_EQ(detail.estimateField()->text(), QString());
    EXPECT_EQ(detail.descriptionField()->toPlainText(), QString());
    // A copy of the whole plan, so the comparison would also show a task brought back or another
    // task changed by the typing.
    const TaskPlan before = store().plan();
    QTest::keyClicks(detail.titleField(), QStringLiteral("ghost"));
    QTest::keyClicks(detail.descriptionField(), QStringLiteral("ghost"));
    EXPECT_EQ(store().plan(), before) << "typing into a removed task's fields changes nothing";
}

// A title and a detail of a megabyte without a break, as a file edited by
// hand may hold: shown cut (laying them out whole took the window for most of
// a minute), read-only, with the length in the tooltip, and never written back.
TEST_F(TaskDetailTest, TextFromAFileTooLongToLayOutShowsCutAndReadOnly)
{
    const QString title(1 << 20, u't');
    // "First line" and its newline are 11 characters and 1 << 20 is 1,048,576, which gives the
    // 1,048,587 characters expected in the tooltip.
    const QString detail = QStringLiteral("First line\n") + QString(1 << 20, u'd');
    store().update(ids[0], [&](ProjectTask& task) {
        task.title = title;
        task.detail = detail;
        task.subtasks = {{Subtask::freshID(), QString(1 << 20, u's'), false}};
        task.acceptance = {QString(1 << 20, u'a')};
        task.estimate = QString(1 << 20, u'e');
    });
    TaskDetailView& view = open(ids[0]);
    // The extra character leaves room for the ellipsis behind a cut text. The loop takes in the
    // labels of the long step and the long check as well.
    for (const TaskText* label : view.findChildren<TaskText*>())
        EXPECT_LE(label->text().size(), ProjectTask::titleLimit + 1);
    const QString shown = view.descriptionField()->toPlainText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("First line\n"))) << shown.left(40).toStdString();
    EXPECT_LE(shown.size(), ProjectTask::detailLimit + 1);
    // The limit on the whole text is not enough, since one unbroken line is what makes layout
    // slow; each line is therefore bounded too.
    for (const QString& line : shown.split(u'\n'))
        EXPECT_LE(line.size(), 2001);
    EXPECT_TRUE(shown.endsWith(u'\u2026'));
    EXPECT_TRUE(view.descriptionField()->isReadOnly());
    EXPECT_TRUE(view.descriptionField()->toolTip().contains(QStringLiteral("1,048,587 characters")))
        << view.descriptionField()->toolTip().toStdString();
    EXPECT_LE(view.titleField()->text().size(), 2001);
    EXPECT_TRUE(view.titleField()->isReadOnly());
    // The estimate is cut at exactly its limit: that many "e" and then the ellipsis.
    EXPECT_EQ(view.estimateField()->text(), QString(ProjectTask::estimateLimit, u'e') + u'\u2026');
    EXPECT_TRUE(view.estimateField()->isReadOnly());

    // The fields hold cut texts at this point. Comparing the store with the full strings shows
    // both that the keys were dropped and that no cut text replaced the original.
    QTest::keyClicks(view.descriptionField(), QStringLiteral("typed"));
    QTest::keyClicks(view.titleField(), QStringLiteral("typed"));
    QTest::keyClicks(view.estimateField(), QStringLiteral("typed"));
    EXPECT_EQ(task(ids[0]).estimate, QString(1 << 20, u'e'));
    EXPECT_EQ(task(ids[0]).detail, detail);
    EXPECT_EQ(task(ids[0]).title, title);
    saveWidgetPictures(view, QStringLiteral("task-detail-huge-lines"));

    // Back within what may be edited: editable again.
    store().update(ids[0], [](ProjectTask& task) {
        task.title = QStringLiteral("Short again");
        task.detail = QStringLiteral("Short");
        task.estimate = QStringLiteral("2h");
    });
    // The connection has already handed over the short task, so this passes the same values a
    // second time, and the fields must stay editable with them.
    view.setTask(task(ids[0]));
    EXPECT_FALSE(view.descriptionField()->isReadOnly());
    EXPECT_FALSE(view.estimateField()->isReadOnly());
    EXPECT_EQ(view.estimateField()->text(), QStringLiteral("2h"));
    EXPECT_FALSE(view.titleField()->isReadOnly());
    EXPECT_EQ(view.descriptionField()->toPlainText(), QStringLiteral("Short"));
}

TEST_F(TaskDetailTest, StatusAndPriorityMenusEditTheTask)
{
    TaskDetailView& detail = open(ids[0]);
    click(detail.statusMenu());
    ASSERT_TRUE(openMenu());
    // Triggering an action from code does not close its menu, so closeMenus() has to follow before
    // the next openMenu() is asked for.
    action(*openMenu(), QStringLiteral("Blocked"))->trigger();
    closeMenus();
    EXPECT_EQ(task(ids[0]).status, TaskStatus::blocked);
    EXPECT_EQ(detail.statusMenu()->text(), QStringLiteral("Blocked"));
    click(detail.priorityMenu());
    action(*openMenu(), QStringLiteral("High"))->trigger();
    closeMenus();
    EXPECT_EQ(task(ids[0]).priority, TaskPriority::high);
}

// plan.json turning unreadable while a new task's title is typed: the store
// takes no edit, so the field keeps the title and says why, and writes it once
// the board reads again.
TEST_F(TaskDetailTest, ATitleTypedWhileTheBoardCannotBeReadStaysInTheFieldAndIsWrittenLater)
{
    // Saving first puts plan.json on disk, so its good bytes can be read here and put back at the
    // end.
    ASSERT_TRUE(finished(store().saveNow()));
    const QString header = project.path + QStringLiteral("/.mirovanti/tasks/plan.json");
    QFile file(header);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray readable = file.readAll();
    file.close();
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A lone brace is not valid JSON, so the load below fails and sets loadError(), while the
    // tasks already in memory stay usable.
    file.write("{");
    file.close();
    ASSERT_TRUE(finished(store().load()));
    ASSERT_TRUE(store().loadError());

    TaskDetailView& detail = open(ids[0]);
    detail.activateWindow();
    // A widget gets the keyboard focus only in an active window; without this wait hasFocus()
    // below could be false.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&detail));
    QLineEdit* title = detail.titleField();
    title->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(title->hasFocus());
    // Typing replaces the selection, so the field ends up with the new title alone.
    title->selectAll();
    QTest::keyClicks(title, QStringLiteral("Parse the headers"));
    // Moving the focus ends the edit in the title field, which is the point where the text could
    // be overwritten by the store's old title.
    detail.estimateField()->setFocus(Qt::OtherFocusReason);
    ASSERT_FALSE(title->hasFocus());
    EXPECT_EQ(task(ids[0]).title, QStringLiteral("Write the parser")) << "the store took nothing";
    EXPECT_EQ(title->text(), QStringLiteral("Parse the headers")) << "the title is kept once the field lets go";
    EXPECT_EQ(title->toolTip(), QStringLiteral("Not saved: ") + *store().loadError());

    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(readable);
    file.close();
    ASSERT_TRUE(finished(store().load()));
    ASSERT_FALSE(store().loadError());
    // The restored file still holds "Write the parser", so the new title can only have come from
    // the field once the load had succeeded.
    EXPECT_EQ(task(ids[0]).title, QStringLiteral("Parse the headers"));
    EXPECT_EQ(title->text(), QStringLiteral("Parse the headers"));
    EXPECT_EQ(title->toolTip(), QString());
}
