// The address bar asks the browsing history for suggestions at every
// keystroke, on the GUI thread: limit 6 over 20,000 pages, under 5 ms.

#include "core/Web/BrowserDatabase.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace mirovanti;

namespace {

// Builds a temporary history database from generated pages and times one repeated suggestion query
// against it. Filling the database is left out of the timing. Each row follows from its index and
// a fixed random seed, so runs compare the same data.
void fillSuggestionHistory(BrowserDatabase& database, int pages)
{
    static const char* const words[] = {"news", "docs", "mail", "shop", "video", "maps", "wiki", "code", "blog", "forum"};
    QRandomGenerator random(7);
    QList<HistoryEntry> entries;
    for (int i = 0; i < pages; ++i) {
        const QString host = QStringLiteral("%1%2.example%3.com").arg(words[i % 10]).arg(i % 97).arg(i % 13);
        entries.append({QStringLiteral("https://%1/path/%2/article-%3").arg(host).arg(words[(i / 10) % 10]).arg(i),
                        QStringLiteral("%1 page number %2 about %3").arg(words[(i / 7) % 10]).arg(i).arg(words[i % 10]),
                        QDateTime::fromSecsSinceEpoch(1700000000 + i, Qt::UTC), qint64(random.bounded(1, 40))});
    }
    database.importVisits(entries);
}

void BrowserHistorySuggestions(benchmark::State& state)
{
    QTemporaryDir dir;
    BrowserDatabase database(dir.filePath("browser.sqlite"));
    fillSuggestionHistory(database, 20000);
    for (auto _ : state) {
        // The letters occur in every URL through ".com", and "code" turns up in hosts, paths and
        // titles at different intervals.
        const QList<HistoryEntry> rows = database.suggestions(QStringLiteral("co"), 6);
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BrowserHistorySuggestions)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
