// Time from a broker spawn request to the first decoded line of a fake
// `claude`, against the same fake started bare through ChildProcess and read
// directly: the difference is the broker's own overhead (lookup, search-path
// settling, environment, briefing-free command line, launch policy, the
// output reader's hop to the main thread and the line filter).
#include "core/Brisenta/BrisentaAgent.h"
#include "core/Brisenta/FoundationEngineLauncher.h"
#include "core/System/ChildProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <csignal>
#include <unistd.h>

using namespace mirovanti;

namespace {

const QString fakes = QStringLiteral(MIROVANTI_TEST_SOURCE_DIR "/fakes");

void brokerSpawnToFirstLine(benchmark::State& state)
{
    BrisentaAgent broker;
    for (auto _ : state) {
        bool got = false;
        QElapsedTimer clock;
        clock.start();
        const QUuid id = broker.spawn({}, [&](const QString&) { got = true; });
        QDeadlineTimer deadline(10000);
        while (!got && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (!got)
            state.SkipWithError("no line");
        broker.kill(id, false);
    }
}

void bareLaunchToFirstLine(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        ChildProcess::Options options;
        options.executable = fakes + QStringLiteral("/claude");
        options.environment = ChildProcess::currentEnvironment();
        options.stdinMode = ChildProcess::Stdio::pipe();
        options.stdoutMode = ChildProcess::Stdio::pipe();
        auto child = ChildProcess::start(options);
        const int out = child->takeStdout();
        char c = 0;
        while (::read(out, &c, 1) == 1 && c != '\n') {
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        ::close(out);
        child->sendSignal(SIGKILL);
        child->waitForFinished(5000);
    }
}

} // namespace

BENCHMARK(brokerSpawnToFirstLine)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5);
BENCHMARK(bareLaunchToFirstLine)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5);

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    // A home of its own, so the broker's logs and prompts stay out of the real one.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_STATE_HOME", (home.path() + QStringLiteral("/.local/state")).toUtf8());
    qputenv("PATH", (fakes + QStringLiteral(":/usr/bin:/bin")).toUtf8());
    qputenv("SHELL", (fakes + QStringLiteral("/login-shell")).toUtf8());
    // The fake prints one line as soon as it starts.
    const QString scenario = home.path() + QStringLiteral("/scenario.json");
    QFile file(scenario);
    if (file.open(QIODevice::WriteOnly))
        file.write(R"({"claude":{"start":[{"stdout":{"type":"system","subtype":"init","session_id":"s"}}]}})");
    file.close();
    qputenv("FAKE_SCENARIO", scenario.toUtf8());

    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Let the output readers of the stopped engines finish while the loop runs.
    QDeadlineTimer quiet(300);
    while (!quiet.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return 0;
}
