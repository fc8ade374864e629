// What the session archive does often: deciding that a long transcript's copy
// is unchanged (one fingerprint over its rows), and paging recent archived
// rows from the end of a large archive file.

#include "core/Harness/BrowserTranscriptRow.h"
#include "core/Harness/TranscriptArchiveFile.h"
#include "core/Sessions/SessionArchive.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace mirovanti;

namespace {

// Times a fingerprint over rows in memory and a page read from a file of JSON lines, both fed by
// the same generator. It cycles through a user message, a tool call with a 2,000-character result
// and a 400-character reply, with the row number as id. The first benchmark uses the rows as they
// are; the second takes one of each kind as templates and writes them out under new ids before its
// timed loop.
std::vector<HarnessItem> longTranscript(int rows)
{
    std::vector<HarnessItem> items;
    for (int i = 0; i < rows; ++i) {
        const QString id = QString::number(i);
        switch (i % 3) {
        case 0:
            items.emplace_back(id, HarnessItem::Kind::user, QStringLiteral("Please look at the build output again."));
            break;
        case 1:
            items.push_back(HarnessItem({.id = id, .kind = HarnessItem::Kind::tool, .name = QStringLiteral("Bash"),
                                         .input = {{"command", "ninja -C build -j4"}, {"description", "Build"}},
                                         .status = HarnessItem::Status::ok, .result = QString(2000, QLatin1Char('r'))}));
            break;
        default:
            items.emplace_back(id, HarnessItem::Kind::assistant, QString(400, QLatin1Char('a')));
        }
    }
    return items;
}

void UnchangedCopyFingerprint(benchmark::State& state)
{
    const std::vector<HarnessItem> items = longTranscript(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(SessionArchive::copyFingerprint(items));
    state.counters["rows"] = double(items.size());
}
BENCHMARK(UnchangedCopyFingerprint)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void ArchivedPageFromTheEnd(benchmark::State& state)
{
    QTemporaryDir folder;
    // The inner block closes the file before the first page is read, so the last buffered rows are
    // on disk by then.
    const QString path = folder.path() + QStringLiteral("/s.archived.jsonl");
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        const std::vector<HarnessItem> rows = longTranscript(3);
        QByteArray chunk;
        for (int i = 0; i < int(state.range(0)); ++i) {
            HarnessItem row = rows[std::size_t(i % 3)];
            BrowserTranscriptRow stored = BrowserTranscriptRow::from(row);
            // The templates only have ids 0 to 2; numbering the copies makes each id unique, as
            // looking up one row by id needs.
            stored.id = QString::number(i);
            chunk += dumpJson(stored.toJson()) + '\n';
            // Writing out at about 1 MiB keeps the large archive from being held in memory whole;
            // the write after the loop saves the remainder.
            if (chunk.size() > (1 << 20)) {
                file.write(chunk);
                chunk.clear();
            }
        }
        file.write(chunk);
        state.counters["file_MB"] = double(file.size()) / 1e6;
    }
    const auto id = [](const BrowserTranscriptRow& row) { return row.id; };
    // The page ends a fixed 500 rows from the end: before row 199500 of 200,000, or row 500 of
    // 1,000. The two sizes thus differ only in how much lies ahead of the page. An argument below
    // 500 would give a negative id that no row has.
    const QString before = QString::number(state.range(0) - 500);
    for (auto _ : state) {
        const auto page = TranscriptArchiveFile::page<BrowserTranscriptRow>(path, {}, id, before, 100);
        benchmark::DoNotOptimize(page.rows.size());
    }
}
BENCHMARK(ArchivedPageFromTheEnd)->Arg(1000)->Arg(200000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
