// From the start of the `mirovanti` process to the first paint of its main
// window, without web views (target: under 300 ms). The program notes the
// figure itself, measured from the kernel's start time of its process; the
// benchmark also reports the time from its own spawn call to that note.
#include "core/System/ChildProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <csignal>

using namespace mirovanti;

namespace {

QString firstPaintNote(const QString& contextLog)
{
    QFile log(contextLog);
    if (!log.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : log.readAll().split('\n'))
        if (line.startsWith("firstWindowPaint: "))
            return QString::fromUtf8(line.mid(18));
    return {};
}

void StartToFirstWindowPaint(benchmark::State& state)
{
    QTemporaryDir home;
    const QString root = home.path();
    QMap<QString, QString> environment = ChildProcess::currentEnvironment();
    for (const auto& [name, sub] :
        { std::pair { "HOME", "" }, { "XDG_CONFIG_HOME", "/.config" }, { "XDG_DATA_HOME", "/.local/share" },
            { "XDG_STATE_HOME", "/.local/state" }, { "XDG_CACHE_HOME", "/.cache" }, { "XDG_RUNTIME_DIR", "/run" } }) {
        QDir().mkpath(root + QLatin1String(sub));
        environment.insert(QLatin1String(name), root + QLatin1String(sub));
    }
    QFile::setPermissions(root + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString contextLog = root + QStringLiteral("/.local/state/log/mirovanti/context.log");
    double reported = 0;
    for (auto _ : state) {
        QFile::remove(contextLog);
        ChildProcess::Options options;
        options.executable = QStringLiteral(MIROVANTI_BINARY_DIR "/mirovanti");
        options.environment = environment;
        QElapsedTimer clock;
        clock.start();
        std::unique_ptr<ChildProcess> program = ChildProcess::start(options);
        QString note;
        while ((note = firstPaintNote(contextLog)).isEmpty() && clock.elapsed() < 20000)
            QThread::usleep(500);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        reported += note.toDouble();
        program->sendSignal(SIGTERM);
        program->waitForFinished(20000);
    }
    state.counters["from process start (ms)"] = reported / double(state.iterations());
}
BENCHMARK(StartToFirstWindowPaint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);

} // namespace

BENCHMARK_MAIN();
