// A forced shot pass over a design of 10 artboards at three widths, each shot
// in its own hidden page, kept offline. Target: warm shots under 1 s each,
// median. Reports the first shot and the image cache's cost once every shot
// is loaded, against its 128 MiB limit.

#include "app/Design/DesignRuntime.h"
#include "app/Design/DesignShots.h"
#include "core/Design/DesignArtboards.h"
#include "core/Design/DesignFiles.h"
#include "tests/support/ArtboardPages.h"
#include "bench/AppBenchmarkMain.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>

using namespace mirovanti;

namespace {

// Writes ten artboards into a temporary design and has DesignShots capture them through a render
// function that wraps the offscreen one and notes how long each shot took. The capture reports its
// end through a callback, so the loop runs events until a flag is set. After the pass the stored
// images are counted and the noted times become counters, with the first shot kept apart from the
// warm ones.
void DesignShotPassTenArtboards(benchmark::State& state)
{
    if (!test::builtDesignRuntime().manifest) {
        state.SkipWithError("no built preview runtime");
        return;
    }
    QTemporaryDir folder;
    const QString root = QDir(folder.path()).canonicalPath();
    const DesignFiles files(root);
    files.writeText(QStringLiteral("{}"), QStringLiteral("theme.json"));
    // The heading height grows from 200 for board 0 to 560 for board 9, so no two boards lay out
    // alike.
    for (int board = 0; board < 10; ++board)
        files.writeText(QStringLiteral("export default function Board() {\n"
                                       "  return <main className=\"p-8\"><h1 style={{ height: %1 }}>Board %2</h1>"
                                       "<p>Some words to lay out.</p></main>;\n}\n")
                            .arg(200 + board * 40)
                            .arg(board),
                        QStringLiteral("artboards/board%1.tsx").arg(board));
    test::OfflineDesignProfile offline(root);
    std::vector<double> shots;
    const DesignShots::Render offscreen = DesignShots::offscreenRender();
    // The lambda holds shots and offscreen by reference, so both are declared before the renderer
    // and outlive it.
    DesignShots renderer([&](const DesignShots::Request& request, DesignShots::Rendered done) {
        // Shared, because the result can arrive after this lambda has returned.
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        offscreen(request, [&shots, timer, done = std::move(done)](DesignShots::Result result) {
            // Noted before the result is passed on, so what the renderer then does with it is not
            // counted in the shot's time.
            shots.push_back(timer->nsecsElapsed() / 1e6);
            done(std::move(result));
        });
    });
    for (auto _ : state) {
        bool done = false;
        renderer.capture(root, true, [&] { done = true; });
        if (!waitForEvents([&] { return done; }, 300000)) {
            state.SkipWithError("the pass did not end");
            return;
        }
    }
    int stored = 0;
    for (const QString& artboard : DesignArtboards::list(root))
        for (int width : DesignShotMetadata::widthsFor(artboard, root))
            stored += renderer.image(root, artboard, width).isNull() ? 0 : 1;
    // Ten artboards at three widths make 30 images. At least two shots are needed, or the warm
    // list below would be empty and have no median.
    if (shots.size() < 2 || stored != 30) {
        state.SkipWithError("not every shot was stored");
        return;
    }
    std::vector<double> warm(shots.begin() + 1, shots.end());
    std::sort(warm.begin(), warm.end());
    state.counters["shots"] = double(shots.size());
    state.counters["first_ms"] = shots.front();
    // With 30 shots there are 29 warm ones, and index 14 is the middle. For an even number this
    // takes the upper of the two middle values.
    state.counters["warm_median_ms"] = warm[warm.size() / 2];
    state.counters["cache_MB"] = renderer.cacheCost() / 1048576.0;
    state.counters["cache_limit_MB"] = DesignShots::cacheLimit / 1048576.0;
}

} // namespace

BENCHMARK(DesignShotPassTenArtboards)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    return runAppBenchmarks(argc, argv, [] { DesignRuntime::registerScheme(); });
}
