// Quick open in a 100,000-file tree: each keystroke of a query matched
// against the project's index (its first 40,000 files) and shown in the sheet
// (target: under 20 ms per keystroke).
#include "app/Editor/FileIndex.h"
#include "core/Host/LocalHost.h"
#include "app/Views/Sheets/QuickOpenSheet.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace mirovanti;

namespace {

// 100,000 files in 2,000 folders three levels deep, named like a source tree.
QString quickOpenTree()
{
    static QTemporaryDir root;
    static bool made = false;
    // The tree is made by the first call in the process and shared by later ones; the static
    // QTemporaryDir removes it at exit.
    if (!made) {
        made = true;
        const char* kinds[] = { "components", "services", "models", "views", "utils" };
        int files = 0;
        // 20 packages of 100 folders with 50 files come to exactly 100,000, so the checks on files
        // never cut the loops short.
        for (int a = 0; a < 20 && files < 100000; ++a)
            for (int b = 0; b < 100 && files < 100000; ++b) {
                const QString folder = root.filePath(
                    QStringLiteral("packages/pkg%1/src/%2%3").arg(a).arg(QLatin1String(kinds[b % 5])).arg(b));
                QDir().mkpath(folder);
                for (int c = 0; c < 50; ++c, ++files)
                    QFile(QStringLiteral("%1/%2Handler%3.ts").arg(folder, QLatin1String(kinds[c % 5])).arg(c))
                        .open(QIODevice::WriteOnly);
            }
    }
    return root.path();
}

std::vector<IndexedFile> quickOpenIndex()
{
    const std::atomic_bool cancelled = false;
    return FileIndex::walk(quickOpenTree(), {}, LocalHost::shared(), cancelled).files;
}

const QString quickOpenQuery = QStringLiteral("viewshandler42");

void MatchPerKeystroke(benchmark::State& state)
{
    const std::vector<IndexedFile> files = quickOpenIndex();
    int length = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FileIndex::matches(files, quickOpenQuery.left(length), QuickOpenSheet::limit));
        // Types the query one letter longer each time and starts over: 13 % 14 + 1 is 14, then 14
        // % 14 + 1 is 1. The result is thus a mean over short and long prefixes.
        length = length % quickOpenQuery.size() + 1;
    }
    state.counters["indexed files"] = double(files.size());
}
BENCHMARK(MatchPerKeystroke)->Unit(benchmark::kMillisecond);

void SheetKeystroke(benchmark::State& state)
{
    FileIndex index;
    // The deleter does nothing because the shared host is not this pointer's to free.
    index.scan(quickOpenTree(), {}, std::shared_ptr<ProjectHost>(&LocalHost::shared(), [](ProjectHost*) {}));
    while (index.isScanning())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QuickOpenSheet sheet(
        index, QColor(0, 122, 255), [](const QString&) {}, [] {});
    sheet.show();
    // The first showing is done before the loop, so no keystroke pays for it.
    QApplication::processEvents();
    int length = 1;
    for (auto _ : state) {
        sheet.setQuery(quickOpenQuery.left(length));
        // Runs the events the new query has queued, such as repaints, within the timed part.
        QApplication::processEvents();
        length = length % quickOpenQuery.size() + 1;
    }
    state.counters["indexed files"] = double(index.files().size());
}
BENCHMARK(SheetKeystroke)->Unit(benchmark::kMillisecond);

void ScanTheTree(benchmark::State& state)
{
    // In a full run the benchmarks above have already made the tree, so this times the walk and
    // not the writing of files.
    for (auto _ : state)
        benchmark::DoNotOptimize(quickOpenIndex());
}
BENCHMARK(ScanTheTree)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, which loads the platform plugin as it is constructed;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
