// A design turn guard's snapshot of a Work project with 20,000 tracked files
// (100 of them edited) and 100,000 untracked ones, taken off the calling
// thread through this machine's host. Target: under 2 s, median.
#include "core/Design/DesignTurnGuard.h"
#include "core/Host/LocalHost.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace mirovanti;

namespace {

// Builds the whole working tree in its constructor: commit first, then edits, then untracked
// files. Writing the edits or the generated files before the commit would make them part of it,
// and the snapshot would have nothing to list.
struct SnapshotRepository {
    SnapshotRepository()
    {
        git({"init", "-q", "-b", "main"});
        for (int index = 0; index < 20000; ++index)
            write(QStringLiteral("src/dir%1/file%2.ts").arg(index / 100).arg(index), "tracked\n");
        git({"add", "-A"});
        // The identity is passed on the command line, so the commit does not depend on a git
        // configuration for the user.
        git({"-c", "user.name=Bench", "-c", "user.email=bench@example.invalid", "commit", "-q", "-m", "files"});
        // Picks one tracked file in each of the first 100 folders: index 7 gives
        // src/dir7/file700.ts, the same path the first loop wrote for 700, because 700 / 100 is 7.
        for (int index = 0; index < 100; ++index)
            write(QStringLiteral("src/dir%1/file%2.ts").arg(index).arg(index * 100), "edited\n");
        for (int index = 0; index < 100000; ++index)
            write(QStringLiteral("generated/dir%1/out%2.js").arg(index / 500).arg(index), "untracked\n");
    }

    // Waits without a time limit, so each command has ended before the next one or the next write
    // begins.
    void git(const QStringList& arguments) const
    {
        QProcess process;
        process.setWorkingDirectory(dir.path());
        process.start(QStringLiteral("git"), arguments);
        process.waitForFinished(-1);
    }

    void write(const QString& relative, const QByteArray& bytes) const
    {
        const QString path = dir.path() + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }

    QTemporaryDir dir;
};

void DesignTurnSnapshot(benchmark::State& state)
{
    // Static, so repetitions of the benchmark share one repository and its set-up stays out of the
    // timing.
    static SnapshotRepository repository;
    // The shared host is not this pointer's to delete, hence the deleter that does nothing.
    DesignTurnGuard guard(repository.dir.path(), repository.dir.path() + QStringLiteral("/.mirovanti/design/landing"),
                          std::shared_ptr<ProjectHost>(&LocalHost::shared(), [](ProjectHost*) {}));
    std::size_t listed = 0;
    for (auto _ : state) {
        QFuture<std::optional<DesignTurnGuard::Snapshot>> taken = guard.snapshot();
        taken.waitForFinished();
        // An empty result counts as 0 paths and so fails the check below.
        listed = taken.result() ? taken.result()->files.size() : 0;
    }
    // 100 edited plus 100,000 untracked paths; the 19,900 unchanged tracked files are not expected
    // in the list.
    if (listed != 100100)
        state.SkipWithError("the snapshot missed paths");
    state.counters["paths"] = double(listed);
}

} // namespace

// Wall-clock time is needed here: the calling thread mostly waits, so its CPU time would leave out
// the snapshot's work.
BENCHMARK(DesignTurnSnapshot)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->UseRealTime();

BENCHMARK_MAIN();
