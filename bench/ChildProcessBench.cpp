// Starting and reaping children: ChildProcess next to posix_spawn + waitpid
// doing the same (stdio on /dev/null, an empty environment), 200 /bin/true
// children one after another per iteration. items_per_second is children/s.
// A child runs under its keeper; the one that alone ends with the program
// (no keeper) shows what the keeper costs. That one, from another thread than
// the main one, is made on the spawner thread, so that its parent-death
// signal does not follow a pool thread.

#include "core/System/ChildProcess.h"

#include <benchmark/benchmark.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace mirovanti;

namespace {

constexpr int kChildren = 200;

void ChildProcessSpawnAndReap(benchmark::State& state)
{
    ChildProcess::Options options;
    options.executable = QStringLiteral("/bin/true");
    for (auto _ : state) {
        for (int i = 0; i < kChildren; ++i) {
            const auto child = ChildProcess::start(options);
            child->waitForFinished();
        }
    }
    state.SetItemsProcessed(state.iterations() * kChildren);
}

void ChildProcessWithoutKeeperSpawnAndReap(benchmark::State& state)
{
    ChildProcess::Options options;
    options.executable = QStringLiteral("/bin/true");
    options.lifetime = ChildProcess::Lifetime::ChildOnly;
    for (auto _ : state) {
        for (int i = 0; i < kChildren; ++i) {
            const auto child = ChildProcess::start(options);
            child->waitForFinished();
        }
    }
    state.SetItemsProcessed(state.iterations() * kChildren);
}

void ChildProcessSpawnAndReapFromAnotherThread(benchmark::State& state)
{
    ChildProcess::Options options;
    options.executable = QStringLiteral("/bin/true");
    std::thread([&] {
        for (auto _ : state) {
            for (int i = 0; i < kChildren; ++i) {
                const auto child = ChildProcess::start(options);
                child->waitForFinished();
            }
        }
    }).join();
    state.SetItemsProcessed(state.iterations() * kChildren);
}

void PosixSpawnAndReap(benchmark::State& state)
{
    char program[] = "/bin/true";
    char* argv[] = { program, nullptr };
    char* envp[] = { nullptr };
    for (auto _ : state) {
        for (int i = 0; i < kChildren; ++i) {
            const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            for (int stream = 0; stream < 3; ++stream)
                posix_spawn_file_actions_adddup2(&actions, devNull, stream);
            pid_t pid = 0;
            if (posix_spawn(&pid, program, &actions, nullptr, argv, envp) != 0)
                state.SkipWithError("posix_spawn failed");
            posix_spawn_file_actions_destroy(&actions);
            close(devNull);
            int status = 0;
            waitpid(pid, &status, 0);
        }
    }
    state.SetItemsProcessed(state.iterations() * kChildren);
}

} // namespace

BENCHMARK(ChildProcessSpawnAndReap)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(ChildProcessWithoutKeeperSpawnAndReap)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(ChildProcessSpawnAndReapFromAnotherThread)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(PosixSpawnAndReap)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN); // as the application does
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
