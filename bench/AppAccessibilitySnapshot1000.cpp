// A snapshot, with the limit of 200 references, of another application's
// window holding 1,000 widgets, read over the accessibility bus (target:
// under 1 s, median). The window is this program again on an X server of
// its own.
#include "app/MacControl/MacAccessibility.h"
#include "app/MacControl/MacControl.h"
#include "tests/app/MacControl/AccessibleForm.h"
#include "tests/support/XvfbDesktop.h"

#include <QApplication>
#include <benchmark/benchmark.h>

using namespace mirovanti;

namespace {

constexpr int formButtons = 1000; // beside the form's own fifteen widgets

void AccessibilitySnapshot1000(benchmark::State& state)
{
    qsizetype lines = 0;
    for (auto _ : state) {
        QFuture<QString> reading = MacAccessibility::snapshot(QStringLiteral("TestApp"), 200);
        lines = reading.result().count(QLatin1Char('\n'));
    }
    state.counters["lines"] = double(lines);
}

// The reading waits on the bus, not on this processor: timed by the clock.
BENCHMARK(AccessibilitySnapshot1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

bool formIsListed()
{
    const QList<MacControl::AppInfo> apps = MacControl::runningApps();
    return std::any_of(apps.begin(), apps.end(), [](const auto& app) { return app.name == QLatin1String("TestApp"); });
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--form") == 0) {
        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("TestApp"));
        test::AccessibleForm form(QStringLiteral("TestApp"), formButtons, false);
        form.show();
        return app.exec();
    }
    test::XvfbDesktop desktop;
    if (!desktop.start()) {
        fprintf(stderr, "%s\n", qPrintable(desktop.missing));
        return 1;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", desktop.bus.toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ChildProcess::Options window;
    window.executable = QCoreApplication::applicationFilePath();
    window.arguments = { QStringLiteral("--form") };
    window.environment = desktop.environment();
    window.environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    const std::unique_ptr<ChildProcess> form = ChildProcess::start(window);
    // However long a busy machine takes to bring 1,000 widgets onto the bus.
    while (!formIsListed()) {
        if (form->exitStatus()) {
            fprintf(stderr, "the form ended before the accessibility bus listed it\n");
            return 1;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    form->sendSignal(SIGKILL);
    form->waitForFinished();
    return 0;
}
