// The fixture artboard rendered 20 times in a row, each in a fresh hidden
// page of one off-the-record profile, until it posts "ok". Target: warm
// renders under 1 s, median. Reports the first render and this process's
// resident memory after the run, with every page and the profile released.

#include "app/Design/DesignRuntime.h"
#include "app/OffscreenWeb/OffscreenWebPage.h"
#include "core/Design/DesignResources.h"
#include "bench/AppBenchmarkMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <algorithm>
#include <benchmark/benchmark.h>

using namespace mirovanti;

namespace {

// Pumps the event loop in slices of up to 5 ms until the condition holds, and gives up with false
// after 30 s. The condition is tested before the clock, so one that already holds returns without
// running any events.
bool spinUntil(const std::function<bool()>& condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 30000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Takes the VmRSS line, which the kernel gives in kB: "VmRSS: 204800 kB" loses its six-character
// label, is cut at the space to 204800 and comes back as 200. Without such a line the result is 0.
double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

void ArtboardHiddenRenderWarm(benchmark::State& state)
{
    const DesignRuntimeResources::Runtime runtime = DesignRuntimeResources::Runtime::load(
        DesignResources::directory(QStringLiteral("DesignRuntime"),
                                   DesignResources::packagedBundle(QStringLiteral(MIROVANTI_BINARY_DIR "/mirovanti"))));
    QFile fixture(QStringLiteral(MIROVANTI_TEST_SOURCE_DIR "/fixtures/design/hidden-artboard.js"));
    if (!runtime.manifest || !fixture.open(QIODevice::ReadOnly)) {
        state.SkipWithError("no built preview runtime or fixture");
        return;
    }
    QString html = QStringLiteral("<!doctype html><html><body style='margin:0'><div id='root'></div>");
    // Plain script tags run in document order, so the runtime scripts have run before the
    // fixture's inline code, and the root element exists before either.
    for (const DesignRuntimeResources::Script script : DesignRuntimeResources::allScripts)
        html += QStringLiteral("<script src=\"%1\"></script>").arg(runtime.url(script));
    html += QStringLiteral("<script>%1</script></body></html>").arg(QString::fromUtf8(fixture.readAll()));

    QTemporaryDir root;
    auto profile = std::make_unique<QWebEngineProfile>();
    profile->installUrlSchemeHandler(DesignRuntime::scheme.toLatin1(),
                                     new DesignRuntime::SchemeHandler(root.path(), runtime, profile.get()));
    std::vector<double> milliseconds;
    // These pointers turn null when their page is destroyed, so they can prove the release without
    // keeping a page alive.
    std::vector<QPointer<QWebEnginePage>> released;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // Declared outside the host's scope because the message handler writes to it by reference
        // for as long as the host lives.
        bool rendered = false;
        {
            OffscreenWebPage host(profile.get(), 1200, 800);
            released.emplace_back(host.page());
            // Connected before the HTML is set, so an early message is not missed. Once true, the
            // flag stays true whatever is posted later.
            QObject::connect(&host, &OffscreenWebPage::messagePosted, [&](const QJsonObject& message) {
                rendered = rendered || message.value(QStringLiteral("type")).toString() == QLatin1String("ok");
            });
            host.setHtml(html, QUrl(DesignRuntime::shellBaseURL));
            if (!spinUntil([&] { return rendered; })) {
                state.SkipWithError("the artboard did not render");
                return;
            }
        }
        // Read after the host's scope has closed, so each sample covers creating the page,
        // rendering it and tearing it down.
        milliseconds.push_back(timer.nsecsElapsed() / 1e6);
    }
    // Taken before the reset, while there is still an object to watch.
    const QPointer<QWebEngineProfile> releasedProfile = profile.get();
    profile.reset();
    // No outer event loop is running here to carry out deleteLater calls, so they are delivered by
    // hand before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const bool allReleased = !releasedProfile
                             && std::all_of(released.begin(), released.end(), [](const auto& page) { return !page; });
    if (!allReleased) {
        state.SkipWithError("a page or the profile outlived the run");
        return;
    }
    const double first = milliseconds.front();
    std::vector<double> warm(milliseconds.begin() + 1, milliseconds.end());
    std::sort(warm.begin(), warm.end());
    state.counters["first_ms"] = first;
    // With 20 rounds there are 19 warm samples, and index 9 is their exact middle. A single round
    // leaves none and reports 0.
    state.counters["warm_median_ms"] = warm.empty() ? 0 : warm[warm.size() / 2];
    state.counters["resident_MB"] = residentMegabytes();
}

} // namespace

// A fixed count keeps the library from calling the function repeatedly to find one, which would
// mix several first renders into the run.
BENCHMARK(ArtboardHiddenRenderWarm)->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char** argv)
{
    return runAppBenchmarks(argc, argv, [] { DesignRuntime::registerScheme(); });
}
