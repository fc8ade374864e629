// The design memory of a canvas of 100 artboards of 300 lines: an unchanged
// rebuild, which every canvas reload runs on the GUI thread and which must
// fit in a frame (16 ms, median), and the first full rebuild (reported).
#include "core/Brisenta/BrisentaIndex.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace mirovanti;

namespace {

// Generates a canvas folder of source files and times index rebuilds over it from two starting
// points. One benchmark keeps its index and the folder's state between iterations, the other
// throws both away before each timed rebuild. The board files themselves stay the same throughout.
constexpr int canvasBoards = 100;
constexpr int canvasBoardLines = 300;

class BenchCanvas {
public:
    BenchCanvas()
    {
        for (int board = 0; board < canvasBoards; ++board) {
            QByteArray text;
            for (int line = 0; line < canvasBoardLines; ++line) {
                if (line % 60 == 0)
                    text += "      {/* \xe2\x94\x80\xe2\x94\x80 Section " + QByteArray::number(line / 60) + " */}\n";
                else
                    text += "        <div className=\"flex items-center gap-4 text-ink-700\">Row " + QByteArray::number(line)
                        + " of board " + QByteArray::number(board) + "</div>\n";
            }
            QFile file(path() + QStringLiteral("/Board%1.tsx").arg(board));
            if (file.open(QIODevice::WriteOnly))
                file.write(text);
        }
    }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

void CanvasMemoryUnchangedRebuild(benchmark::State& state)
{
    BenchCanvas canvas;
    BrisentaIndex index;
    // The first rebuild does the full work outside the timing, so the loop starts from an index
    // that is up to date.
    index.rebuild(canvas.path());
    for (auto _ : state)
        benchmark::DoNotOptimize(index.rebuild(canvas.path()));
}

void CanvasMemoryFirstRebuild(benchmark::State& state)
{
    BenchCanvas canvas;
    for (auto _ : state) {
        state.PauseTiming();
        // Both the folder on disk and the index object must go, or a later iteration could start
        // from the results of the one before.
        QDir(canvas.path() + QStringLiteral("/_design")).removeRecursively();
        auto index = std::make_unique<BrisentaIndex>();
        state.ResumeTiming();
        benchmark::DoNotOptimize(index->rebuild(canvas.path()));
        state.PauseTiming();
        // Destroyed while the clock is stopped, so the cost of freeing the index is not counted.
        index.reset();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(CanvasMemoryUnchangedRebuild)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(CanvasMemoryFirstRebuild)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
