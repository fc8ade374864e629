// A live artboard view over the fixture: the artboard saved (replaced, as
// editors and agents save) and the time until the page's next "ok", the
// 0.15 s debounce of the folder watch included. Target: under 1 s, median.

#include "app/Design/DesignArtboardView.h"
#include "app/Design/DesignRuntime.h"
#include "core/Design/DesignFiles.h"
#include "tests/support/ArtboardPages.h"
#include "bench/AppBenchmarkMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>

using namespace mirovanti;

namespace {

// Returns false after 30 s, but looks at the clock only between calls of the condition. A
// condition that runs events itself, as the settling one below does, can therefore overrun the
// limit by its own length.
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

// The round number ends up in the rendered text, so each save really changes the file's content.
QString savedBoard(int round)
{
    return QStringLiteral("export default function A() {\n"
                          "  return <div className=\"p-8 bg-brand-500 text-white\" style={{ height: 400 }}>Round %1</div>;\n"
                          "}\n")
        .arg(round);
}

void ArtboardSaveToRender(benchmark::State& state)
{
    if (!test::builtDesignRuntime().manifest) {
        state.SkipWithError("no built preview runtime");
        return;
    }
    QTemporaryDir folder;
    const DesignFiles files(folder.path());
    files.writeText(savedBoard(0), QStringLiteral("artboards/a.tsx"));
    // Held in an optional so that it can be ended by hand after the view. Being declared before
    // the view, it also outlives it on the early returns.
    std::optional<test::OfflineDesignProfile> offline(std::in_place, folder.path());
    int oks = 0;
    DesignArtboardView::Value value;
    value.root = folder.path();
    value.artboard = QStringLiteral("artboards/a.tsx");
    // A count, not a flag: the page can report "ok" more than once, and each wait below compares
    // with the count it started from.
    value.onStatus = [&](const DesignArtboardView::Status& status) {
        oks += status.kind == DesignArtboardView::Status::Kind::ok;
    };
    auto view = std::make_unique<DesignArtboardView>(value);
    view->resize(1200, 800);
    view->show();
    if (!spinUntil([&] { return oks > 0; })) {
        state.SkipWithError("the artboard did not render");
        return;
    }
    std::vector<double> milliseconds;
    int round = 0;
    for (auto _ : state) {
        // The page has settled: its late measurements are behind it.
        spinUntil([&] {
            // Needs 2.1 s without a new "ok". If the count goes from 3 to 4 within the window, the
            // test fails and a new window starts from 4. Otherwise a late report from the previous
            // round could pass for the answer to the next save.
            const int seen = oks;
            QElapsedTimer quiet;
            quiet.start();
            while (quiet.elapsed() < 2100)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            return oks == seen;
        });
        // Read before the write, so only an "ok" that arrives after the save can end the wait.
        const int before = oks;
        QElapsedTimer timer;
        timer.start();
        files.writeText(savedBoard(++round), QStringLiteral("artboards/a.tsx"));
        if (!spinUntil([&] { return oks > before; })) {
            state.SkipWithError("the saved artboard did not render");
            return;
        }
        milliseconds.push_back(timer.nsecsElapsed() / 1e6);
    }
    // The view goes first, while the profile it was shown with still exists.
    view.reset();
    offline.reset();
    std::sort(milliseconds.begin(), milliseconds.end());
    // Ten sorted samples give index 5, the upper of the two middle values. The settling time is in
    // the library's own figure but not in these samples.
    state.counters["median_ms"] = milliseconds[milliseconds.size() / 2];
    state.counters["worst_ms"] = milliseconds.back();
}

} // namespace

BENCHMARK(ArtboardSaveToRender)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv)
{
    return runAppBenchmarks(argc, argv, [] { DesignRuntime::registerScheme(); });
}
