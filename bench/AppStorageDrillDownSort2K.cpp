// Re-sorting one drill-down level of 2,000 kept folders by name and back by
// size, as two clicks on the table's headers do (target: under 16 ms, one
// frame, median).
#include "app/Views/Storage/StorageDrillDownModel.h"
#include "bench/AppBenchmarkMain.h"

using namespace mirovanti;

namespace {

void StorageDrillDownSort2K(benchmark::State& state)
{
    std::vector<StorageNode> rows;
    for (int i = 0; i < 2000; ++i) {
        StorageNode folder;
        folder.path = QStringLiteral("/home/ann/projects/folder-%1").arg((i * 7919) % 2000, 4, 10, QLatin1Char('0'));
        folder.name = folder.path.section(u'/', -1);
        folder.allocatedBytes = 50'000'000 + int64_t((i * 104729) % 977) * 1'000'000;
        folder.isDirectory = true;
        rows.push_back(folder);
    }
    StorageDrillDownModel model(QStringLiteral("/home/ann"));
    model.setRows(rows, 0);
    for (auto _ : state) {
        model.sort(StorageDrillDownModel::name, Qt::AscendingOrder);
        model.sort(StorageDrillDownModel::size, Qt::DescendingOrder);
        benchmark::DoNotOptimize(model.node(0).allocatedBytes);
    }
}
BENCHMARK(StorageDrillDownSort2K)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    return runAppBenchmarks(argc, argv);
}
