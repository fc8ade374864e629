// Decoding throughput of a recorded Claude stream (partial messages, tool
// calls and results), repeated to at least 10 MB. Target: 100 MB/s on one core.

#include "core/Harness/CLIEvents/CLIEvent.h"
#include "core/Harness/CLIEvents/LineReader.h"

#include <QFile>
#include <benchmark/benchmark.h>

using namespace mirovanti;

namespace {

QList<QByteArray> recordedStream(qsizetype minimumBytes)
{
    QFile file(QStringLiteral(MIROVANTI_TEST_SOURCE_DIR "/fixtures/claude/stream.jsonl"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read the recorded Claude stream");
    const QByteArray recording = file.readAll();
    QByteArray stream;
    // Only whole copies are added, so the stream may exceed the minimum: a 3 MB recording would be
    // taken four times.
    while (stream.size() < minimumBytes)
        stream += recording;
    LineReader reader;
    return reader.lines(stream);
}

void decodeClaudeStream(benchmark::State& state)
{
    const QList<QByteArray> lines = recordedStream(10 * 1024 * 1024);
    qsizetype bytes = 0;
    // Splitting removed one newline per line; adding it back makes the rate count the stream's own
    // bytes.
    for (const QByteArray& line : lines)
        bytes += line.size() + 1;
    for (auto _ : state) {
        for (const QByteArray& line : lines) {
            auto decoded = CLIEvent::decode(line);
            // A line that yields a diagnostic fails the benchmark, so the speed of rejecting input
            // is not reported as decoding speed.
            if (decoded.diagnostic)
                state.SkipWithError("a recorded line did not decode");
            benchmark::DoNotOptimize(decoded);
        }
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["lines"] = double(lines.size());
}

// At the target rate a pass over 10 MB takes about 100 ms, so two seconds hold some twenty passes.
BENCHMARK(decodeClaudeStream)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
