// The address bar completes the typed address inline at every
// keystroke, on the GUI thread: a two-letter prefix over 20,000 pages, under 5 ms.

#include "core/Web/BrowserDatabase.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace mirovanti;

namespace {

// Fills a temporary history database with generated pages, then times the completion of one fixed
// prefix against it. The import runs once, before the loop, so the loop times lookups alone. A
// fixed seed and text derived from the page index give the same rows at each run.
void fillCompletionHistory(BrowserDatabase& database, int pages)
{
    static const char* const words[] = {"news", "docs", "mail", "shop", "video", "maps", "wiki", "code", "blog", "forum"};
    QRandomGenerator random(7);
    QList<HistoryEntry> entries;
    for (int i = 0; i < pages; ++i) {
        // Page 27 gets code27.example1.com. Hosts repeat after 12,610 pages, the least common
        // multiple of 10, 97 and 13.
        const QString host = QStringLiteral("%1%2.example%3.com").arg(words[i % 10]).arg(i % 97).arg(i % 13);
        entries.append({QStringLiteral("https://%1/path/%2/article-%3").arg(host).arg(words[(i / 10) % 10]).arg(i),
                        QStringLiteral("%1 page number %2 about %3").arg(words[(i / 7) % 10]).arg(i).arg(words[i % 10]),
                        QDateTime::fromSecsSinceEpoch(1700000000 + i, Qt::UTC), qint64(random.bounded(1, 40))});
    }
    database.importVisits(entries);
}

void BrowserHistoryCompletion(benchmark::State& state)
{
    // Declared before the database, so the folder is removed only after the database object is
    // gone.
    QTemporaryDir dir;
    BrowserDatabase database(dir.filePath("browser.sqlite"));
    fillCompletionHistory(database, 20000);
    for (auto _ : state) {
        // "code" is the one word that begins with these letters, so a tenth of the pages (i % 10
        // == 7) have a matching host.
        const std::optional<QString> completed = database.completion(QStringLiteral("co"));
        benchmark::DoNotOptimize(completed);
    }
}
BENCHMARK(BrowserHistoryCompletion)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
