// The task views over a large board: a 1,000-task board opened in the list
// view (target: under 100 ms, median), and one keystroke in the open detail's
// title, handled and repainted (target: under 16 ms, median). And a task whose
// title and detail are each one unbroken line of a megabyte, written to its
// file by hand, opened in the list view's detail (target: under 100 ms), and
// a list whose task has an estimate of a megabyte opened (target: under
// 100 ms).
#include "app/Models/Project.h"
#include "app/Tasks/TaskStore.h"
#include "app/Views/TaskViews/TaskDetailView.h"
#include "app/Views/TaskViews/TaskListView.h"
#include "bench/AppBenchmarkMain.h"
#include "core/Tasks/TaskFile.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>

using namespace mirovanti;

namespace {

// Ten phases of a hundred tasks, a third of them with steps, a few waiting on others.
Project& largeBoardProject()
{
    static QTemporaryDir folder;
    static Project project;
    static bool made = false;
    if (!made) {
        made = true;
        project.path = folder.path();
        TaskPlan plan;
        for (int p = 0; p < 10; ++p) {
            const QString phase
                = plan.addPhase(QStringLiteral("Phase %1").arg(p + 1), QStringLiteral("Summary of the phase"));
            for (int t = 0; t < 100; ++t) {
                ProjectTask task(
                    QString(), QStringLiteral("Task %1 of phase %2 with a title of some length").arg(t).arg(p));
                task.status = TaskStatus(t % 4);
                if (t % 3 == 0)
                    task.subtasks = { { Subtask::freshID(), QStringLiteral("first"), true },
                        { Subtask::freshID(), QStringLiteral("second"), false } };
                if (t % 10 == 5)
                    task.dependsOn = { QStringLiteral("T%1.%2").arg(p + 1).arg(t) };
                plan.addTask(phase, task);
            }
        }
        TaskFile(project.path).write(plan);
    }
    return project;
}

// The project's store once its board has answered, as a person's view first shows it: the
// store reads the board off the window's thread. A board that never answers ends the benchmark.
TaskStore* answeredStore(benchmark::State& state, Project& project)
{
    TaskStore& store = TaskStore::store(project);
    if (waitForEvents([&] { return store.answered().isFinished(); }, 60000) && !store.loadError()
        && store.plan().totalCount() > 0)
        return &store;
    state.SkipWithError("the board never answered");
    return nullptr;
}

TaskListView::Actions noActions()
{
    return { [](const QString&) {}, [](const ProjectTask&) {} };
}

// The list view of the board made, shown and laid out, once per iteration.
void openList(benchmark::State& state, TaskStore& store)
{
    for (auto _ : state) {
        TaskListView list(store, TintColor::blue, false, noActions());
        list.resize(760, 900);
        list.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(list.sections().size());
        state.PauseTiming();
        list.hide();
        state.ResumeTiming();
    }
}

void TaskListOpenLargeBoard(benchmark::State& state)
{
    TaskStore* store = answeredStore(state, largeBoardProject());
    if (!store)
        return;
    openList(state, *store);
    state.counters["tasks"] = double(store->plan().totalCount());
}
BENCHMARK(TaskListOpenLargeBoard)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

void TaskDetailTitleKeystroke(benchmark::State& state)
{
    TaskStore* answered = answeredStore(state, largeBoardProject());
    if (!answered)
        return;
    TaskStore& store = *answered;
    TaskListView list(store, TintColor::blue, false, noActions());
    list.resize(760, 900);
    list.show();
    const QString taskID = store.plan().phases[0].tasks[1].id;
    store.setSelectedTaskID(taskID);
    QApplication::processEvents();
    TaskInlineField* title = list.detail()->titleField();
    title->setFocus();
    title->end(false);
    int typed = 0;
    for (auto _ : state) {
        const bool erase = ++typed % 2 == 0;
        QKeyEvent press(QEvent::KeyPress, erase ? Qt::Key_Backspace : Qt::Key_X, Qt::NoModifier,
            erase ? QString() : QStringLiteral("x"));
        QApplication::sendEvent(title, &press);
        list.repaint();
        QApplication::processEvents();
    }
    state.counters["tasks"] = double(store.plan().totalCount());
}
BENCHMARK(TaskDetailTitleKeystroke)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

// A board of one phase: the task given and a short one after it, written once into the folder.
Project& besideAShortTask(QTemporaryDir& folder, Project& project, const ProjectTask& task)
{
    if (project.path.isEmpty()) {
        project.path = folder.path();
        TaskPlan plan;
        const QString phase = plan.addPhase(QStringLiteral("Phase"));
        plan.addTask(phase, task);
        plan.addTask(phase, ProjectTask(QString(), QStringLiteral("A short one")));
        TaskFile(project.path).write(plan);
    }
    return project;
}

// One task whose title and detail are each a megabyte without a line break or a space.
Project& hugeLineProject()
{
    static QTemporaryDir folder;
    static Project project;
    return besideAShortTask(folder, project, ProjectTask(QString(), QString(1 << 20, u't'), QString(1 << 20, u'd')));
}

void TaskDetailOpenHugeUnbrokenLines(benchmark::State& state)
{
    TaskStore* answered = answeredStore(state, hugeLineProject());
    if (!answered)
        return;
    TaskStore& store = *answered;
    TaskListView list(store, TintColor::blue, false, noActions());
    list.resize(760, 900);
    list.show();
    QApplication::processEvents();
    const QString huge = store.plan().phases[0].tasks[0].id;
    const QString other = store.plan().phases[0].tasks[1].id;
    for (auto _ : state) {
        store.setSelectedTaskID(huge);
        QApplication::processEvents();
        list.repaint();
        benchmark::DoNotOptimize(list.detail());
        state.PauseTiming();
        store.setSelectedTaskID(other);
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(TaskDetailOpenHugeUnbrokenLines)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

// One task whose estimate is a megabyte.
Project& hugeEstimateProject()
{
    static QTemporaryDir folder;
    static Project project;
    ProjectTask task(QString(), QStringLiteral("A task with a long estimate"));
    task.estimate = QString(1 << 20, u'e');
    return besideAShortTask(folder, project, task);
}

void TaskListOpenHugeEstimate(benchmark::State& state)
{
    if (TaskStore* store = answeredStore(state, hugeEstimateProject()))
        openList(state, *store);
}
BENCHMARK(TaskListOpenHugeEstimate)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    return runAppBenchmarks(argc, argv);
}
