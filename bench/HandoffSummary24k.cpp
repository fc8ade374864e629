// The hand-off that carries a long conversation into a fresh engine session:
// the 24,000-byte compaction text of a 10,000-row transcript (target: under
// 20 ms, median).

#include "core/Harness/HarnessItem.h"
#include "core/Sessions/SessionHandoffSummary.h"

#include <benchmark/benchmark.h>

using namespace mirovanti;

namespace {

// Rows follow a cycle of four: a request, an edit, then two replies. For 10,000 rows that makes
// 2,500 requests, 2,500 edits and 5,000 replies, with the row number as the id.
std::vector<HarnessItem> conversation(int rows)
{
    std::vector<HarnessItem> items;
    for (int i = 0; i < rows; ++i) {
        const QString id = QString::number(i);
        switch (i % 4) {
        case 0:
            items.emplace_back(id, HarnessItem::Kind::user,
                               QStringLiteral("Please fix the failing test %1. Never touch the public API. Run the "
                                              "whole suite before you stop.")
                                   .arg(i));
            break;
        case 1:
            // The paths repeat on purpose of the modulo: rows 1, 301 and 601 all edit file1.cpp.
            // As only every fourth row is an edit, the 2,500 edits fall on 75 different files.
            items.push_back(HarnessItem({.id = id, .kind = HarnessItem::Kind::tool, .name = QStringLiteral("Edit"),
                                         .input = {{"file_path", QStringLiteral("/p/src/file%1.cpp").arg(i % 300)
                                                                     .toStdString()}},
                                         .status = HarnessItem::Status::ok, .result = QString(600, QLatin1Char('r'))}));
            break;
        // Takes remainders 2 and 3. The number is filled in before the 400 letters are appended,
        // so arg works on the short text alone.
        default:
            items.emplace_back(id, HarnessItem::Kind::assistant,
                               QStringLiteral("I changed the parser.\n- Kept the old entry point\n- Next: the error "
                                              "path %1\n")
                                       .arg(i)
                                   + QString(400, QLatin1Char('a')));
        }
    }
    return items;
}

// The conversation is built once before the loop, so only the compaction is timed, with 24,000
// passed as its limit.
void HandoffSummary24k(benchmark::State& state)
{
    const std::vector<HarnessItem> items = conversation(10000);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            SessionHandoffSummary::compaction(items, QStringLiteral("Parser port"), HarnessProvider::claude, 24000));
    state.counters["rows"] = double(items.size());
}
BENCHMARK(HandoffSummary24k)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
