// Finding which process listens on a port, as the dev server's start asks for
// up to 21 ports, with 300 other processes running (targets, median of the
// repetitions: a free port under 1 ms, a taken one under 30 ms).

#include "app/Phone/DevServer.h"
#include "bench/AppBenchmarkMain.h"
#include "core/System/ChildProcess.h"

#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <memory>
#include <vector>

using namespace mirovanti;

namespace {

// Times DevServer::listener for a free port and for a taken one while 300 sleeping processes run.
// Both benchmarks share one fixture, made at the first call of fixture() and kept until the
// program exits, so the children are started once for all repetitions. Its constructor chooses the
// ports, starts the listening child last and checks both answers before anything is timed.
constexpr int otherProcesses = 300;

std::unique_ptr<ChildProcess> startChild(const QString& executable, const QStringList& arguments)
{
    ChildProcess::Options options;
    options.executable = executable;
    options.arguments = arguments;
    options.environment = ChildProcess::currentEnvironment();
    options.newProcessGroup = true;
    return ChildProcess::start(options);
}

struct ListenerFixture {
    std::vector<std::unique_ptr<ChildProcess>> others;
    std::unique_ptr<ChildProcess> listener;
    QTemporaryDir folder;
    quint16 takenPort = 0;
    quint16 freePort = 0;

    ListenerFixture()
    {
        for (int i = 0; i < otherProcesses; ++i)
            others.push_back(startChild(QStringLiteral("/bin/sleep"), {QStringLiteral("infinity")}));
        QTcpServer probe;
        // Without a port number the system picks an unused one. Closing the probe releases it, so
        // that the child can listen on it.
        probe.listen(QHostAddress::LocalHost);
        takenPort = probe.serverPort();
        probe.close();
        QTcpServer spare;
        spare.listen(QHostAddress::LocalHost);
        freePort = spare.serverPort();
        spare.close();
        // The last process started: found after the others are looked at.
        const QString ready = folder.filePath(QStringLiteral("ready"));
        listener = startChild(QStringLiteral(MIROVANTI_TEST_SOURCE_DIR "/fakes/listen-port"),
                              {QString::number(takenPort), ready});
        // The child needs a moment to start. Without this wait the check below could look before
        // the port is taken and abort the run.
        while (!QFile::exists(ready))
            QThread::msleep(10);
        // Stops the program if the lookups are wrong, as the timings would then describe the wrong
        // case. It also catches both ports having come out the same.
        if (!DevServer::listener(takenPort) || DevServer::listener(freePort))
            qFatal("the listener's port is not seen as taken, or the free one is not free");
    }
    // The sleeping children would not end by themselves, so they are killed when the static
    // fixture is destroyed at exit.
    ~ListenerFixture()
    {
        listener->sendSignal(SIGKILL, true);
        for (const auto& other : others)
            other->sendSignal(SIGKILL, true);
    }
};

ListenerFixture& fixture()
{
    static ListenerFixture made;
    return made;
}

void DevServerListenerFreePort(benchmark::State& state)
{
    // Read outside the loop, so that building the fixture at the first call is not timed.
    const quint16 port = fixture().freePort;
    for (auto _ : state)
        benchmark::DoNotOptimize(DevServer::listener(port));
}
BENCHMARK(DevServerListenerFreePort)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void DevServerListenerTakenPort(benchmark::State& state)
{
    const quint16 port = fixture().takenPort;
    for (auto _ : state)
        benchmark::DoNotOptimize(DevServer::listener(port));
}
BENCHMARK(DevServerListenerTakenPort)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    return runAppBenchmarks(argc, argv);
}
