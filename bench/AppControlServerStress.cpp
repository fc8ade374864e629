// Rounds of 200 authenticated and 200 unauthenticated calls to the agent
// control server, all at once, with every answer a moment later so that the
// calls overlap. Counters: the process's resident memory before the first
// round, at its peak and after the last (kB), to show that connections give
// back what they took.
#include "app/Agent/BrowserControlServer.h"

#include "tests/support/BlockingHttpCall.h"

#include <QCoreApplication>
#include <QFile>
#include <QPromise>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <thread>

using namespace mirovanti;

namespace {

constexpr int kCallers = 400;

// A line of /proc/self/status in kB.
double statusKilobytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').front().toDouble();
    return 0;
}

double residentKilobytes()
{
    ::malloc_trim(0);
    return statusKilobytes("VmRSS:");
}

// One round; false when a call was not answered as it should be.
bool round(const BrowserControlServer& server)
{
    const std::string token = server.token().toStdString();
    std::vector<std::string> bodies(kCallers);
    std::atomic<int> finished = 0;
    std::vector<std::thread> threads;
    threads.reserve(kCallers);
    for (int i = 0; i < kCallers; ++i)
        threads.emplace_back([&, i] {
            const std::string request = test::controlRequest("snapshot", i % 2 ? "" : token, "{\"limit\":250}");
            bodies[i] = test::responseBody(test::blockingHttpCall(server.port(), request));
            ++finished;
        });
    while (finished < kCallers)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < kCallers; ++i)
        if (bodies[i] != (i % 2 ? "{\"error\":\"unauthorized\"}" : "{\"ok\":true}"))
            return false;
    return true;
}

void ConcurrentCallers(benchmark::State& state)
{
    BrowserControlServer server;
    server.setHandler([](const QString&, const Json&) {
        auto promise = std::make_shared<QPromise<Json>>();
        promise->start();
        QTimer::singleShot(2, [promise] {
            promise->addResult(Json { { "ok", true } });
            promise->finish();
        });
        return promise->future();
    });
    server.start();
    round(server); // warms the allocator and the thread stacks
    const double before = residentKilobytes();
    for (auto _ : state)
        if (!round(server)) {
            state.SkipWithError("a call was not answered as it should be");
            return;
        }
    // Let the last connections close.
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    state.counters["rss_before_kB"] = before;
    state.counters["rss_peak_kB"] = statusKilobytes("VmHWM:");
    state.counters["rss_after_kB"] = residentKilobytes();
    state.counters["calls"] = benchmark::Counter(double(kCallers), benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK(ConcurrentCallers)->Unit(benchmark::kMillisecond)->Iterations(50);

int main(int argc, char** argv)
{
    // The server writes its endpoint file and tool folders: never into the real home.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
