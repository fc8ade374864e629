// Preparing an isolated worktree of a 20,000-file repository with 100
// uncommitted edits (snapshot through a private index, snapshot commit,
// detached worktree, record), against a plain `git worktree add` of the same
// commit in the same run. Target: within 3x of the plain add, median.
#include "core/Workspace/WorktreeService.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <csignal>

using namespace mirovanti;

namespace {

// The constructor builds the repository on disk and dir deletes it again. Both benchmarks put
// their checkouts beside project(), inside the same temporary folder.
struct LargeRepository {
    LargeRepository()
    {
        // Git runs with project() as its working folder, so that folder has to exist before init.
        QDir().mkpath(project());
        git({"init", "-q", "-b", "main"});
        // One hundred files to a folder: file 12345 goes to dir123, and the folders run from dir0
        // to dir199.
        for (int index = 0; index < 20000; ++index)
            write(project() + QStringLiteral("/dir%1/file%2.txt").arg(index / 100).arg(index),
                  QStringLiteral("line of file %1\n").arg(index).repeated(8).toUtf8());
        git({"add", "-A"});
        git({"-c", "user.name=Bench", "-c", "user.email=bench@example.invalid", "commit", "-q", "-m", "files"});
        // File index * 100 lives in folder index, so index 7 overwrites the committed
        // dir7/file700.txt. With no add afterwards, the 100 edits stay uncommitted.
        for (int index = 0; index < 100; ++index)
            write(project() + QStringLiteral("/dir%1/file%2.txt").arg(index).arg(index * 100), "edited\n");
    }

    QString project() const { return dir.path() + QStringLiteral("/project"); }

    QByteArray git(const QStringList& arguments) const { return WorktreeService::steps().git(arguments, project()); }

    static void write(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }

    void removeWorktree(const QString& checkout) const
    {
        git({"worktree", "remove", "--force", checkout});
    }

    QTemporaryDir dir;
};

LargeRepository& repository()
{
    // Built on first use, ahead of the caller's timed loop, then shared by both benchmarks.
    static LargeRepository shared;
    return shared;
}

void PrepareWorktreeLargeRepository(benchmark::State& state)
{
    LargeRepository& large = repository();
    int run = 0;
    for (auto _ : state) {
        // Each pass gets a folder of its own; as every pass cleans up, a repetition can start
        // again at 0.
        const QString folder = large.dir.path() + QStringLiteral("/engine/%1/workspace").arg(run++);
        const Worktree worktree = WorktreeService::steps().prepare(large.project(), folder);
        state.PauseTiming();
        // Git drops its record of the worktree first, then whatever is left in the folder goes.
        large.removeWorktree(worktree.path);
        QDir(folder).removeRecursively();
        state.ResumeTiming();
    }
}

void PlainWorktreeAdd(benchmark::State& state)
{
    LargeRepository& large = repository();
    const QString head = WorktreeSteps::text(large.git({"rev-parse", "HEAD"}));
    int run = 0;
    for (auto _ : state) {
        const QString checkout = large.dir.path() + QStringLiteral("/plain/%1").arg(run++);
        large.git({"worktree", "add", "--detach", checkout, head});
        state.PauseTiming();
        large.removeWorktree(checkout);
        QDir(checkout).removeRecursively();
        state.ResumeTiming();
    }
}

} // namespace

// Git works in child processes, whose CPU time this process's own figure leaves out, so wall time
// is compared.
BENCHMARK(PrepareWorktreeLargeRepository)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->UseRealTime();
BENCHMARK(PlainWorktreeAdd)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->UseRealTime();

int main(int argc, char** argv)
{
    // A write to a pipe whose reader has gone then fails with EPIPE instead of ending the run.
    std::signal(SIGPIPE, SIG_IGN); // as the application does
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
