// Reading and saving a task board of 5 phases with 40 or 200 tasks each, one
// file per task on this machine: a read, a save of an unchanged board (reads
// every file, writes none), an update that changes one task (reads, then
// writes that task's file alone), an edit of one task saved as the app saves
// it (carried onto the board on disk, that task's file written), and a
// rewrite of every task of a board of 4,000 as a plan_write makes it (every
// file written, under the journal).
#include "core/Tasks/TaskFile.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace mirovanti;

namespace {

constexpr int kPhases = 5;

struct BoardOnDisk {
    explicit BoardOnDisk(int tasksPerPhase)
        : file(dir.path())
    {
        TaskPlan plan;
        plan.goal = QStringLiteral("Ship the first release");
        for (int p = 0; p < kPhases; ++p) {
            const QString phase = plan.addPhase(QStringLiteral("Phase %1").arg(p + 1));
            for (int t = 0; t < tasksPerPhase; ++t) {
                ProjectTask task(QString(), QStringLiteral("Task %1 of phase %2").arg(t).arg(p),
                                 QStringLiteral("What to do, in a sentence or two, with a path like src/app/main.cpp."));
                task.files = {QStringLiteral("src/feature/part%1.cpp").arg(t)};
                task.subtasks = {{Subtask::freshID(), QStringLiteral("first step"), true},
                                 {Subtask::freshID(), QStringLiteral("second step"), false}};
                plan.addTask(phase, task);
            }
        }
        file.write(plan);
        stored = file.read();
    }

    QTemporaryDir dir;
    TaskFile file;
    TaskPlan stored;
};

void ReadBoard(benchmark::State& state)
{
    BoardOnDisk board(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(board.file.read().totalCount());
    state.SetItemsProcessed(state.iterations() * kPhases * state.range(0));
}

void SaveUnchangedBoard(benchmark::State& state)
{
    BoardOnDisk board(int(state.range(0)));
    for (auto _ : state)
        board.file.write(board.stored);
}

void UpdateOneTask(benchmark::State& state)
{
    BoardOnDisk board(int(state.range(0)));
    const QString id = board.stored.phases[2].tasks[3].id;
    int round = 0;
    for (auto _ : state)
        board.file.update([&](TaskPlan& plan) {
            plan.updateTask(id, [&](ProjectTask& task) { task.detail = QString::number(++round); });
        });
}

void SaveOneEdit(benchmark::State& state)
{
    BoardOnDisk board(int(state.range(0)));
    const QString id = board.stored.phases[2].tasks[3].id;
    TaskPlan base = board.stored;
    int round = 0;
    for (auto _ : state) {
        TaskPlan edited = base;
        edited.updateTask(id, [&](ProjectTask& task) { task.detail = QString::number(++round); });
        base = board.file.writeEdit(edited, base).board;
    }
}

void RewriteEveryTask(benchmark::State& state)
{
    BoardOnDisk board(int(state.range(0)));
    int round = 0;
    for (auto _ : state) {
        ++round;
        board.file.update([&](TaskPlan& plan) {
            for (TaskPhase& phase : plan.phases)
                for (ProjectTask& task : phase.tasks)
                    task.detail = QStringLiteral("Rewritten in round %1.").arg(round);
        });
    }
    state.SetItemsProcessed(state.iterations() * kPhases * state.range(0));
}

} // namespace

BENCHMARK(ReadBoard)->Arg(40)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveUnchangedBoard)->Arg(40)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(UpdateOneTask)->Arg(40)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveOneEdit)->Arg(40)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(RewriteEveryTask)->Arg(800)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
