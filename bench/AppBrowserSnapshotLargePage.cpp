// A snapshot of a page with 2,000 interactive elements, answered from the
// browser command switch; the page is a local file. Target: under 200 ms, median.

#include "app/Web/BrowserCommandSwitch.h"
#include "app/Web/WebController.h"
#include "bench/AppBenchmarkMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QWebEngineProfile>
#include <benchmark/benchmark.h>

using namespace mirovanti;

namespace {

// Same wait as a bounded poll: false after 30 s, with events handled in slices of up to 20 ms
// between tests.
bool spinUntil(const std::function<bool()>& condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 30000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void BrowserSnapshotLargePage(benchmark::State& state)
{
    QTemporaryDir folder;
    QByteArray html = "<!doctype html><title>Large</title><h1>Many controls</h1>";
    // Each of the 500 rows holds a link, a button, an input and a select, which makes the 2,000
    // elements checked for below. The heading and the options are not part of that number.
    for (int i = 0; i < 500; ++i)
        html += "<div><a href='/item/" + QByteArray::number(i) + "'>Item " + QByteArray::number(i)
                + "</a><button>Buy " + QByteArray::number(i) + "</button><label>Note <input></label>"
                + "<select><option>one</option></select></div>";
    const QString path = folder.filePath(QStringLiteral("large.html"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(html);
    // Closing flushes the buffered HTML, so the page loads a complete file.
    file.close();

    // Declared before the page so that it is destroyed after it.
    QWebEngineProfile profile;
    WebController page(QUuid::createUuid(), QUrl::fromLocalFile(path).toString(), &profile, false, true);
    if (!spinUntil([&] { return !page.isLoading() && page.progress() == 1.0; })) {
        state.SkipWithError("the page did not load");
        return;
    }
    // Well above 2,000, so the limit does not cut the answer short.
    const Json arguments {{"limit", 5000}};
    for (auto _ : state) {
        QFuture<Json> future = BrowserBridge::execute("snapshot", arguments, &page, std::nullopt, nullptr, nullptr, {});
        // The event loop has to keep turning while the page answers, so the future is polled, not
        // blocked on. The result is read only once finished, and a missing count reads as 0 and
        // fails.
        if (!spinUntil([&] { return future.isFinished(); }) || future.result().value("count", 0) != 2000) {
            state.SkipWithError("no snapshot of 2,000 elements");
            return;
        }
    }
}

} // namespace

BENCHMARK(BrowserSnapshotLargePage)->Unit(benchmark::kMillisecond)->Iterations(30);

int main(int argc, char** argv)
{
    return runAppBenchmarks(argc, argv);
}
