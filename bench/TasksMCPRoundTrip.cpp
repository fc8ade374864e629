// One tools/call round trip to `mirovanti --mcp` over its pipes, on a board of
// 1,000 tasks (10 phases of 100, one file each): a reading tool (task_get)
// and a writing one (task_status, which saves the changed task's file).
// Each call reads the board as it is on disk: the server keeps its last read
// while its watch of the tasks folder sees nothing change, and a write hands
// over what it left. "median_ms" is the median of the single round trips.
#include "core/Tasks/TaskFile.h"

#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace mirovanti;

namespace {

struct TasksServer {
    explicit TasksServer(const QString& project)
    {
        const std::string executable = MIROVANTI_BINARY_DIR "/mirovanti";
        const std::string folder = project.toStdString();
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        char* argv[] = {const_cast<char*>(executable.c_str()), const_cast<char*>("--mcp"),
            const_cast<char*>("--project"), const_cast<char*>(folder.c_str()), nullptr};
        if (posix_spawn(&pid, executable.c_str(), &actions, nullptr, argv, environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        input = in[1];
        output = out[0];
    }

    ~TasksServer()
    {
        ::close(input);
        ::close(output);
        if (pid > 0)
            ::waitpid(pid, nullptr, 0);
    }

    // The reply line to one request line; empty when the server is gone.
    std::string roundTrip(const std::string& request)
    {
        if (::write(input, request.data(), request.size()) != ssize_t(request.size()))
            return {};
        for (;;) {
            if (const auto end = pending.find('\n'); end != std::string::npos) {
                std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                return line;
            }
            char buffer[65536];
            const ssize_t n = ::read(output, buffer, sizeof buffer);
            if (n <= 0)
                return {};
            pending.append(buffer, size_t(n));
        }
    }

    pid_t pid = -1;
    int input = -1;
    int output = -1;
    std::string pending;
};

void roundTrips(benchmark::State& state, const char* tool, const char* arguments)
{
    QTemporaryDir project;
    TaskPlan plan;
    for (int p = 0; p < 10; ++p) {
        const QString phase = plan.addPhase(QStringLiteral("Phase %1").arg(p + 1));
        for (int t = 0; t < 100; ++t) {
            ProjectTask task(QString(), QStringLiteral("Task %1 of phase %2").arg(t).arg(p),
                QStringLiteral("What to do, in a sentence or two, with a path like src/app/main.cpp."));
            task.files = {QStringLiteral("src/feature/part%1.cpp").arg(t)};
            task.subtasks = {{Subtask::freshID(), QStringLiteral("first step"), true}};
            plan.addTask(phase, task);
        }
    }
    TaskFile(project.path()).write(plan);
    // A board as it sits between an agent's calls: files changed within the
    // last second are read afresh every time, older ones only when they change.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));

    TasksServer server(project.path());
    const std::string request = std::string(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":")")
        + tool + R"(","arguments":)" + arguments + "}}\n";
    server.roundTrip(request); // the server's start and first reading
    std::vector<double> millis;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::string reply = server.roundTrip(request);
        millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (reply.find(R"("isError":false)") == std::string::npos) {
            state.SkipWithError("the call failed");
            return;
        }
    }
    std::nth_element(millis.begin(), millis.begin() + millis.size() / 2, millis.end());
    state.counters["median_ms"] = millis[millis.size() / 2];
}

void ReadingToolRoundTrip(benchmark::State& state)
{
    roundTrips(state, "task_get", R"({"id":"T5.50"})");
}

void WritingToolRoundTrip(benchmark::State& state)
{
    roundTrips(state, "task_status", R"({"id":"T5.50","status":"doing"})");
}

} // namespace

BENCHMARK(ReadingToolRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(WritingToolRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(200);

BENCHMARK_MAIN();
