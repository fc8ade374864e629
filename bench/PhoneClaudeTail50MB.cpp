// The phone's quick look at a conversation with no rows in memory: the last
// 40 rows of a 50 MB Claude session log, read from the end in growing
// windows, so the time does not grow with the log.

#include "core/Phone/PhoneTranscriptTail.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace mirovanti;

namespace {

void PhoneClaudeTail50MB(benchmark::State& state)
{
    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("log.jsonl"));
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        const QByteArray user = R"({"type":"user","message":{"role":"user","content":"Please run the tests again and tell me what failed."}})"
                                "\n";
        QByteArray chunk;
        for (int i = 0; file.size() + chunk.size() < 50'000'000; ++i) {
            chunk += user;
            chunk += R"({"type":"assistant","message":{"role":"assistant","content":[{"type":"text","text":"Reply )"
                + QByteArray::number(i) + ' ' + QByteArray(600 + i % 200, 'w') + R"("}]}})" "\n";
            if (chunk.size() > (1 << 20)) {
                file.write(chunk);
                chunk.clear();
            }
        }
        file.write(chunk);
        state.counters["file_MB"] = double(file.size()) / 1e6;
    }
    for (auto _ : state) {
        const std::vector<HarnessItem> rows = PhoneTranscriptTail::claude(path, 40);
        if (rows.size() != 40)
            state.SkipWithError("the tail did not give 40 rows");
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(PhoneClaudeTail50MB)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
