// Paging back through a long conversation's archive file: a page of 100
// rows from a 1,000,000-row file must cost what the rows read cost, not what
// the file holds (target: under 10 ms).

#include "core/Harness/TranscriptArchiveFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace mirovanti;

namespace {

constexpr int kArchiveRows = 1000000;

// Written once per run: user rows, replies and tool calls with their results.
const QString& millionRowArchive()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString file = folder.path() + QStringLiteral("/conversation.archived.jsonl");
        std::vector<TranscriptArchiveRow> kinds {
            TranscriptArchiveRow(HarnessItem(QStringLiteral("@"), HarnessItem::Kind::user,
                                             QStringLiteral("Please run the tests again and tell me what failed."))),
            TranscriptArchiveRow(HarnessItem({.id = "@", .kind = HarnessItem::Kind::tool, .name = "Bash",
                                              .input = Json::parse(R"({"command":"ninja -C build test"})"),
                                              .status = HarnessItem::Status::ok, .result = QString(300, 'r')})),
            TranscriptArchiveRow(HarnessItem(QStringLiteral("@"), HarnessItem::Kind::assistant, QString(200, 'a'))),
        };
        std::vector<QByteArray> templates;
        for (const TranscriptArchiveRow& row : kinds)
            templates.push_back(dumpJson(row.toJson()) + '\n');
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            return QString();
        QByteArray chunk;
        for (int i = 0; i < kArchiveRows; ++i) {
            chunk += QByteArray(templates[std::size_t(i % 3)]).replace("\"id\":\"@\"", "\"id\":\"r" + QByteArray::number(i) + '"');
            if (chunk.size() > (4 << 20)) {
                out.write(chunk);
                chunk.clear();
            }
        }
        out.write(chunk);
        return file;
    }();
    return path;
}

QString archiveRowKey(const TranscriptArchiveRow& row) { return row.id; }

// 100 rows before the row `state.range(0)` rows back from the newest (0: the newest rows).
void PageBackFromAMillionRows(benchmark::State& state)
{
    const QString& path = millionRowArchive();
    const std::optional<QString> before =
        state.range(0) == 0 ? std::nullopt : std::optional(QStringLiteral("r%1").arg(kArchiveRows - state.range(0)));
    for (auto _ : state) {
        const auto page = TranscriptArchiveFile::page<TranscriptArchiveRow>(path, {}, archiveRowKey, before, 100);
        if (page.rows.size() != 100)
            state.SkipWithError("short page");
        benchmark::DoNotOptimize(page.rows.data());
    }
    state.counters["file_MB"] = double(QFile(path).size()) / 1e6;
}
BENCHMARK(PageBackFromAMillionRows)->Arg(0)->Arg(1000)->Unit(benchmark::kMillisecond);

// The same with a page of rows still queued for the file in front of it.
void PageThroughQueuedRows(benchmark::State& state)
{
    const QString& path = millionRowArchive();
    std::vector<TranscriptArchiveRow> pending;
    for (int i = 0; i < 60; ++i)
        pending.push_back(
            TranscriptArchiveRow(HarnessItem(QStringLiteral("p%1").arg(i), HarnessItem::Kind::assistant, QStringLiteral("queued"))));
    for (auto _ : state) {
        const auto page = TranscriptArchiveFile::page<TranscriptArchiveRow>(path, pending, archiveRowKey, std::nullopt, 100);
        benchmark::DoNotOptimize(page.rows.data());
    }
}
BENCHMARK(PageThroughQueuedRows)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
