// Counting a project for a move to a server: 100,000 files in nested folders
// beside a node_modules of 200,000, with a warm file-system cache (target:
// under 1 s, the median of the repetitions). The walk must not enter
// node_modules at all: an inotify watch on it sees every open or read of it.

#include "app/Host/ProjectMover.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

using namespace mirovanti;

namespace {

constexpr int planFiles = 100000;
constexpr int planModuleFiles = 200000;
constexpr int planFilesPerFolder = 100;

// `count` small files, 100 to a folder, in folders two levels deep.
void writePlanTree(const QString& root, int count)
{
    for (int i = 0; i < count; ++i) {
        const int folder = i / planFilesPerFolder;
        const QString dir = root + QStringLiteral("/d%1/f%2").arg(folder / 32).arg(folder % 32);
        if (i % planFilesPerFolder == 0 && !QDir().mkpath(dir))
            qFatal("cannot make %s", qPrintable(dir));
        const int fd = ::open(QFile::encodeName(dir + QStringLiteral("/file%1.ts").arg(i)).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, "export {}\n", 10) != 10)
            qFatal("cannot write a file under %s", qPrintable(dir));
        ::close(fd);
    }
}

struct PlanFixture {
    QTemporaryDir root;
    QString project = root.path() + QStringLiteral("/shop");
    int watch = -1;

    PlanFixture()
    {
        writePlanTree(project + QStringLiteral("/src"), planFiles);
        writePlanTree(project + QStringLiteral("/node_modules"), planModuleFiles);
        watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (watch < 0
            || ::inotify_add_watch(watch, QFile::encodeName(project + QStringLiteral("/node_modules")).constData(),
                                   IN_OPEN | IN_ACCESS)
                < 0)
            qFatal("cannot watch node_modules");
    }
    ~PlanFixture() { ::close(watch); }

    // Whether anything opened or read node_modules since the last call.
    bool modulesTouched() const
    {
        char events[4096];
        bool touched = false;
        while (::read(watch, events, sizeof events) > 0)
            touched = true;
        return touched;
    }
};

void ProjectMoverPlan(benchmark::State& state)
{
    static PlanFixture fixture;
    // Warm: the walk has read every folder once.
    ProjectMover::plan(fixture.project);
    fixture.modulesTouched();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const MovePlan plan = ProjectMover::plan(fixture.project);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (plan.fileCount != planFiles || plan.excludedPresent != QStringList {QStringLiteral("node_modules")})
            state.SkipWithError("the plan did not count the tree");
        if (fixture.modulesTouched())
            state.SkipWithError("the walk entered node_modules");
        state.counters["files"] = double(plan.fileCount);
        state.counters["entries"] = double(plan.entryCount);
    }
}
BENCHMARK(ProjectMoverPlan)->UseManualTime()->Iterations(1)->Repetitions(9)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
