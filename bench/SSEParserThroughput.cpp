// The host daemon's event stream cut into frames: 50 MB of typical
// "item.delta" frames arriving in 16 KiB reads. It sits on every streamed
// reply, so it must keep well ahead of the network (at least 200 MB/s).
#include "core/Host/SSEParser.h"

#include <benchmark/benchmark.h>

using namespace mirovanti;

namespace {

QByteArray deltaStream(qsizetype bytes)
{
    QByteArray stream;
    stream.reserve(bytes + 512);
    for (quint64 seq = 1; stream.size() < bytes; ++seq)
        stream += "id: " + QByteArray::number(seq)
            + "\nevent: item.delta\ndata: {\"id\":\"6F0A4F4E-3C1D-4B7A-9E22-1B2C3D4E5F60:assistant\",\"offset\":"
            + QByteArray::number(seq * 48) + ",\"session\":\"124E77EB-14EA-4A52-B6F3-9A7C7CC0AC63\","
            + "\"text\":\"the reply grows by one more short piece of text \\u00e9\"}\n\n";
    return stream;
}

void SSEParserThroughput(benchmark::State& state)
{
    const QByteArray stream = deltaStream(50 * 1000 * 1000);
    constexpr qsizetype chunk = 16 * 1024;
    for (auto _ : state) {
        SSEParser parser;
        std::size_t frames = 0;
        for (qsizetype at = 0; at < stream.size(); at += chunk)
            frames += parser.feed(QByteArrayView(stream).sliced(at, std::min(chunk, stream.size() - at))).size();
        benchmark::DoNotOptimize(frames);
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
}

} // namespace

BENCHMARK(SSEParserThroughput)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
