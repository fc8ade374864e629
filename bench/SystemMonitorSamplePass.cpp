// One sampling pass of the system monitor over this machine's real /proc and
// /sys, on the calling thread, as the GUI thread runs it every 2 seconds. The
// slow readings (sensors, disk) are left out: they run on their own queue, and
// only while someone looks, which no one does here.

#include "core/System/SystemMonitor.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace mirovanti;

namespace {

void SystemMonitorSamplePass(benchmark::State& state)
{
    SystemMonitor monitor;
    for (auto _ : state)
        monitor.sample();
    benchmark::DoNotOptimize(monitor.snapshot().cpuUsage);
}
BENCHMARK(SystemMonitorSamplePass)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
