// Time from spawning `mirovanti` in a server mode to its answer to "initialize".
#include <benchmark/benchmark.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

// Handed to posix_spawn so that the server starts with this process's environment.
extern char** environ;

namespace {

// The design-studio server over a design folder of its own.
const char* designStudioFolder()
{
    // Static because only a pointer into the string is returned, and the benchmark registration
    // below keeps that pointer until the runs. The folder is therefore made once, while the
    // benchmarks are being registered.
    static const std::string folder = [] {
        std::string path = "/tmp/mirovanti-bench-design-XXXXXX";
        // Replaces the X characters in place, so it needs the string's own writable buffer. On
        // failure the plain /tmp folder is used.
        if (::mkdtemp(path.data()) == nullptr)
            return std::string("/tmp");
        const int fd = ::open((path + "/theme.json").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        (void)!::write(fd, "{}", 2);
        ::close(fd);
        return path;
    }();
    return folder.c_str();
}

void startAndInitialize(benchmark::State& state, std::vector<const char*> arguments)
{
    const std::string executable = MIROVANTI_BINARY_DIR "/mirovanti";
    const char* request
        = R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"bench","version":"1"}}})"
          "\n";
    for (auto _ : state) {
        int in[2], out[2];
        // Close-on-exec keeps the original pipe ends out of the server. If it inherited in[1], it
        // would hold its own input open and never see it end.
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
            state.SkipWithError("pipe");
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The copies at 0 and 1 don't carry the close-on-exec flag, so they survive into the
        // server as its standard input and output.
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<char*> argv { const_cast<char*>(executable.c_str()) };
        for (const char* argument : arguments)
            argv.push_back(const_cast<char*>(argument));
        // The argument array has to end with a null pointer.
        argv.push_back(nullptr);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, executable.c_str(), &actions, nullptr, argv.data(), environ);
        // After the spawn the parent gives up its copies of the server's pipe ends. With out[1]
        // still open here, the read below would wait forever if the server ended without
        // answering.
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        if (spawned != 0) {
            state.SkipWithError("spawn");
            return;
        }
        (void)!::write(in[1], request, std::strlen(request));
        char buffer[4096];
        std::string reply;
        // An answer may arrive in pieces, so reading goes on until a newline. End of file or an
        // error leaves the loop too, and the check for serverInfo then reports it.
        while (reply.find('\n') == std::string::npos) {
            const ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            reply.append(buffer, size_t(n));
        }
        // The clock stops once the answer is in. Closing the server's input tells it to end, and
        // waiting for it keeps one server from running into the next iteration's measurement.
        state.PauseTiming();
        ::close(in[1]);
        ::close(out[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (reply.find("\"serverInfo\"") == std::string::npos)
            state.SkipWithError("no initialize answer");
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK_CAPTURE(startAndInitialize, tasks, {"--mcp"})->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK_CAPTURE(startAndInitialize, browser, {"--mcp-browser"})->Unit(benchmark::kMillisecond)->Iterations(50);
// Without --project the canvas design server works on the working folder.
BENCHMARK_CAPTURE(startAndInitialize, design, {"--mcp-design"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
// Target: under 50 ms, median.
BENCHMARK_CAPTURE(startAndInitialize, designStudio, {"--mcp-design-studio", "--project", designStudioFolder()})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
