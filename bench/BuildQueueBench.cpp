// The build queue's costs: installing the build tools into a folder that is
// already current (before every agent launch), re-reading a jobs folder of 10
// or 100 live records, and what the wrapper adds to a command run through a
// shim: a pass-through, and a heavy command admitted to a free slot (record,
// exit watcher, gate and slot), each against /bin/true run directly.
#include "core/Agent/AgentBuildTools.h"
#include "core/Agent/BuildJob.h"
#include "core/Foundation/Json.h"
#include "core/System/ChildProcess.h"
#include "core/System/ProcessTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <unistd.h>

using namespace mirovanti;

namespace {

struct QueueOnDisk {
    QueueOnDisk()
    {
        settings = dir.path() + QStringLiteral("/heavy-slots/settings.json");
        tools = dir.path() + QStringLiteral("/heavy-bin");
        fakes = dir.path() + QStringLiteral("/fake-bin");
        QDir().mkpath(fakes);
        AgentBuildTools::writeTools(tools, settings);
        QFile::link(QStringLiteral("/bin/true"), fakes + QStringLiteral("/npm"));
        QFile::link(QStringLiteral("/bin/true"), fakes + QStringLiteral("/make"));
        QDir().mkpath(QFileInfo(settings).path());
        QFile file(settings);
        file.open(QIODevice::WriteOnly);
        file.write(R"({"concurrency": 4, "jobs": 4})");
    }

    // Blocks until the child has ended, so a benchmark never has two of its own commands running
    // at once.
    void run(const QString& program, const QStringList& arguments, bool agent) const
    {
        ChildProcess::Options options;
        options.executable = program;
        options.arguments = arguments;
        options.environment = ChildProcess::currentEnvironment();
        // The order matters: the tools come first as they would for an agent, and the links to
        // /bin/true come before the system folders, so a lookup of npm or make past the tools
        // finds a link and not a real build program.
        options.environment.insert(QStringLiteral("PATH"), tools + QLatin1Char(':') + fakes + QStringLiteral(":/usr/bin:/bin"));
        if (agent)
            options.environment.insert(QStringLiteral("MIROVANTI_AGENT_PROCESS"), QStringLiteral("1"));
        ChildProcess::start(options)->waitForFinished();
    }

    QTemporaryDir dir;
    QString settings;
    QString tools;
    QString fakes;
};

void InstallCurrentTools(benchmark::State& state)
{
    QueueOnDisk queue;
    // The constructor has already written the same tools to the same folder, so even the first
    // iteration meets a current one.
    for (auto _ : state)
        AgentBuildTools::writeTools(queue.tools, queue.settings);
}

void ReloadJobs(benchmark::State& state)
{
    QTemporaryDir dir;
    // The records carry this process's own pid and start time, so they describe a process that is
    // alive for the whole run.
    const auto self = ProcessTable::info(qint32(::getpid()));
    for (int i = 0; i < state.range(0); ++i) {
        BuildJob job {.id = QStringLiteral("job-%1").arg(i), .pid = self->pid, .pgid = self->pid,
                      .processStarted = quint64(self->startSeconds), .processMicroseconds = quint64(self->startMicroseconds),
                      .cwd = QStringLiteral("/work/app"), .args = {QStringLiteral("make"), QStringLiteral("-j")},
                      .state = QStringLiteral("waiting"), .queuedAt = double(i)};
        QFile file(dir.path() + QStringLiteral("/job-%1.json").arg(i));
        file.open(QIODevice::WriteOnly);
        file.write(dumpJson(job.toJson()));
    }
    BuildJobs jobs(dir.path());
    for (auto _ : state)
        jobs.reload();
    // Counts records and not reloads: 50 iterations over 100 records make 5,000 items.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The baseline: its time is the cost of starting and reaping a child, to be subtracted from the
// two benchmarks below.
void RunDirectly(benchmark::State& state)
{
    QueueOnDisk queue;
    for (auto _ : state)
        queue.run(QStringLiteral("/bin/true"), {}, true);
}

void RunPassingThrough(benchmark::State& state)
{
    QueueOnDisk queue;
    for (auto _ : state)
        queue.run(queue.tools + QStringLiteral("/npm"), {QStringLiteral("install")}, true);
}

void RunAdmittedToAFreeSlot(benchmark::State& state)
{
    QueueOnDisk queue;
    // One command at a time against a concurrency of 4 leaves a slot free for each run.
    for (auto _ : state)
        queue.run(queue.tools + QStringLiteral("/make"), {QStringLiteral("-j")}, true);
}

} // namespace

BENCHMARK(InstallCurrentTools)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReloadJobs)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);
// For these three compare the wall time: the CPU time covers the benchmark's own thread, not the
// work of the child processes.
BENCHMARK(RunDirectly)->Unit(benchmark::kMillisecond);
BENCHMARK(RunPassingThrough)->Unit(benchmark::kMillisecond);
BENCHMARK(RunAdmittedToAFreeSlot)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
