// Building and laying out the full statistics readout for one snapshot and a
// 40-value CPU history, as the rail's popover does when it opens (target:
// under 16 ms, one frame, median).
#include "app/Views/SystemStats/SystemStatsView.h"
#include "bench/AppBenchmarkMain.h"
#include "core/Foundation/Defaults.h"

#include <QApplication>
#include <QLayout>

using namespace mirovanti;

namespace {

void SystemStatsReadoutShow(benchmark::State& state)
{
    Defaults::standard().setValue(QStringLiteral("statsExpanded"), true);
    SystemSnapshot snapshot;
    snapshot.cpuUsage = 0.42;
    snapshot.memoryUsed = 7ull << 30;
    snapshot.memoryTotal = 32ull << 30;
    snapshot.swapUsed = 1ull << 29;
    snapshot.swapTotal = 2ull << 30;
    snapshot.diskUsed = 412ull << 30;
    snapshot.diskTotal = 994ull << 30;
    snapshot.loadAverage = 3.27;
    snapshot.temperature = 61;
    snapshot.batteryLevel = 0.54;
    snapshot.batteryMinutesRemaining = 125;
    snapshot.networkDown = 2.5 * 1048576;
    snapshot.uptime = 273600;
    snapshot.appCPU = 0.03;
    snapshot.appMemory = 412ull << 20;
    std::vector<double> history;
    for (int i = 0; i < 40; ++i)
        history.push_back(0.2 + 0.01 * (i % 13));
    for (auto _ : state) {
        SystemStatsView view;
        view.showReadings(snapshot, history);
        view.layout()->activate();
        view.adjustSize();
        benchmark::DoNotOptimize(view.height());
    }
    Defaults::standard().remove(QStringLiteral("statsExpanded"));
}
BENCHMARK(SystemStatsReadoutShow)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    return runAppBenchmarks(argc, argv);
}
