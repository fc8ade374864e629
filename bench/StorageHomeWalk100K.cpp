// The walk of a home folder of 100,000 files in 5,000 folders with a warm
// cache, as one disk scan does it: one stat per entry, nothing read twice.
// Target: under 1 s, median.
#include "core/Storage/StorageScanner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace mirovanti;

namespace {

struct GeneratedHome {
    GeneratedHome()
    {
        for (int folder = 0; folder < 5000; ++folder) {
            const QString path = dir.path() + QStringLiteral("/p%1/f%2").arg(folder / 100).arg(folder);
            QDir().mkpath(path);
            for (int file = 0; file < 20; ++file) {
                QFile out(path + QStringLiteral("/file%1.txt").arg(file));
                out.open(QIODevice::WriteOnly);
                out.write("content");
            }
        }
    }
    QTemporaryDir dir;
};

void StorageHomeWalk100K(benchmark::State& state)
{
    static GeneratedHome home;
    const std::atomic<bool> never = false;
    for (auto _ : state) {
        StorageWalk walk(home.dir.path(), 50'000'000, StorageScanner::keptDepth, {}, never);
        const StorageNode tree = walk.run();
        benchmark::DoNotOptimize(tree.fileCount);
    }
}

} // namespace

BENCHMARK(StorageHomeWalk100K)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
