// The first open of a canvas whose design folder makes 2,000 rows of design
// memory: the screen is shown and the memory built while the GUI thread
// keeps turning. Reported: the longest the GUI thread went without turning
// (gui_max_stall_ms, to stay under 50 ms) and the time until the memory held
// every row.
#include "app/Brisenta/BrisentaCloud.h"
#include "app/Brisenta/BrisentaProjects.h"
#include "app/Brisenta/BrisentaPublish.h"
#include "app/Brisenta/BrisentaStore.h"
#include "app/Canvas/BrisentaShots.h"
#include "app/Canvas/BrisentaWorkspace.h"
#include "app/Terminal/BrisentaDesignTerminals.h"
#include "app/Views/Canvas/BrisentaCanvasView.h"
#include "bench/AppBenchmarkMain.h"
#include "core/Brisenta/BrisentaIndex.h"
#include "core/Brisenta/BrisentaPicker.h"
#include "core/Foundation/Defaults.h"
#include "core/Security/KeychainStore.h"
#include "tests/support/MemoryKeychain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>

using namespace mirovanti;

namespace {

constexpr int memoryFiles = 20;
constexpr int sectionsPerFile = 100; // one row each: 2,000 in all

// Gives every section its own heading and a sentence naming its card and screen, so no two
// sections are alike. A file that cannot be opened is left out, and the row count awaited below
// then falls short.
void writeMemoryFiles(const QString& design)
{
    QDir().mkpath(design + QStringLiteral("/_design/notes"));
    for (int file = 0; file < memoryFiles; ++file) {
        QByteArray text = "# Notes " + QByteArray::number(file) + "\n";
        for (int section = 0; section < sectionsPerFile; ++section)
            text += "## Decision " + QByteArray::number(section) + "\nThe card " + QByteArray::number(section)
                    + " of screen " + QByteArray::number(file) + " keeps its emerald border and 12-point radius.\n";
        QFile out(design + QStringLiteral("/_design/notes/notes%1.md").arg(file));
        if (out.open(QIODevice::WriteOnly))
            out.write(text);
    }
}

void CanvasFirstOpenIndex(benchmark::State& state)
{
    const auto keychain = std::make_shared<test::MemoryKeychain>();
    const KeychainStore keys(keychain, false);
    Defaults defaults(QStringLiteral("bench.canvas-first-open"));
    BrisentaPublish publish(QUrl(QStringLiteral("http://127.0.0.1:9")), keys, defaults);
    BrisentaCloud cloud(QUrl(QStringLiteral("http://127.0.0.1:9")), keys, defaults);
    BrisentaPicker picker;
    BrisentaDesignTerminals terminals;
    // Keeps the worst stall of all rounds, whereas the indexing time below is overwritten and ends
    // as that of the last round.
    double worstStall = 0;
    double indexedMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new folder, store and index each round make every round a first open. They are
        // declared before the view, so they outlive it.
        QTemporaryDir base;
        const QString root = base.path() + QStringLiteral("/canvas");
        const QString design = root + QStringLiteral("/.mirovanti/design");
        writeMemoryFiles(design);
        BrisentaStore store(base.path() + QStringLiteral("/app.db"));
        BrisentaProjects projects(store);
        BrisentaWorkspace workspace(projects);
        BrisentaShots shots(workspace);
        BrisentaIndex index;
        state.ResumeTiming();

        QElapsedTimer clock;
        clock.start();
        qint64 lastTurn = 0;
        qint64 stall = 0;
        // Each tick records the gap since the previous one: ticks at 10 ms and 47 ms give a stall
        // of 37 ms. The timer can fire only when the loop turns, so a blocked thread shows up as a
        // long gap.
        QTimer beat; // each turn of the GUI thread's loop
        beat.setInterval(1);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            stall = std::max(stall, clock.elapsed() - lastTurn);
            lastTurn = clock.elapsed();
        });
        // Started before the view is built. No tick can come during construction and show, so the
        // first gap includes both.
        beat.start();
        BrisentaCanvasView view({QStringLiteral("p1"), QStringLiteral("Notes"), root, 0, 0, std::nullopt},
                                BrisentaCanvasView::Services {workspace, shots, index, picker, publish, cloud, terminals});
        view.resize(1200, 800);
        view.show();
        // Compares with at least 2,000, so rows beyond one per section do not keep the wait from
        // ending.
        const bool built = waitForEvents(
            [&] { return index.status(design).chunks >= memoryFiles * sectionsPerFile; }, 60000);
        // Closes the last gap, from the latest tick to now, which no tick has recorded.
        stall = std::max(stall, clock.elapsed() - lastTurn);
        state.PauseTiming();
        if (!built)
            state.SkipWithError("the memory was not built within a minute");
        worstStall = std::max(worstStall, double(stall));
        indexedMs = double(clock.elapsed());
        view.hide();
        // Background work is waited out before the round ends, because the index and the temporary
        // folder are destroyed with it.
        index.waitForBackground();
        // The library expects a running timer at the end of each round, so the pause has to be
        // undone here.
        state.ResumeTiming();
    }
    state.counters["gui_max_stall_ms"] = worstStall;
    state.counters["indexed_ms"] = indexedMs;
    state.counters["rows"] = memoryFiles * sectionsPerFile;
}

} // namespace

// Real time, because much of the wait is not processor time of this thread.
BENCHMARK(CanvasFirstOpenIndex)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv) { return runAppBenchmarks(argc, argv); }
