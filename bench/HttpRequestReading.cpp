// Framing requests as their bytes arrive: a typical agent call in one read,
// the largest body allowed (8 MiB) arriving in 64 KiB reads, and an
// outsider's head of nearly 64 KiB, as one line or as 6,000 short ones (the
// second refused at its 101st field, so it costs no more than the first).
#include "core/Net/HttpRequest.h"

#include <benchmark/benchmark.h>

using namespace mirovanti;

namespace {

void SmallRequest(benchmark::State& state)
{
    const QByteArray bytes = "POST /snapshot HTTP/1.1\r\nHost: 127.0.0.1:40000\r\nUser-Agent: curl/8.4.0\r\n"
                             "Accept: */*\r\nX-Mirovanti-Token: 124E77EB-14EA-4A52-B6F3-9A7C7CC0AC63\r\n"
                             "X-Mirovanti-Stage: project:6F1C2E1A-9B7D-4C3E-8A55-0D2B3C4D5E6F\r\n"
                             "Content-Type: application/json\r\nContent-Length: 13\r\n\r\n{\"limit\":250}";
    for (auto _ : state) {
        HttpRequestReader reader;
        benchmark::DoNotOptimize(reader.append(bytes));
        benchmark::DoNotOptimize(reader.request().jsonObject());
    }
}

void LargestBodyInReads(benchmark::State& state)
{
    const QByteArray script = "{\"script\":\"" + QByteArray(8 * 1024 * 1024 - 14, 'x') + "\"}";
    const QByteArray bytes
        = "POST /eval HTTP/1.1\r\nContent-Length: " + QByteArray::number(script.size()) + "\r\n\r\n" + script;
    constexpr qsizetype chunk = 64 * 1024;
    for (auto _ : state) {
        HttpRequestReader reader;
        for (qsizetype at = 0; at < bytes.size(); at += chunk)
            reader.append(QByteArrayView(bytes).sliced(at, std::min(chunk, bytes.size() - at)));
        benchmark::DoNotOptimize(reader.request().jsonObject());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void NearlyLargestHead(benchmark::State& state)
{
    QByteArray head = "GET /phone/projects HTTP/1.1\r\n";
    if (state.range(0) == 1)
        head += "X-Pad: " + QByteArray(60000, 'x') + "\r\n";
    else
        for (int line = 0; line < state.range(0); ++line)
            head += "X-" + QByteArray::number(line) + ": v\r\n";
    head += "\r\n";
    for (auto _ : state) {
        HttpRequestReader reader;
        benchmark::DoNotOptimize(reader.append(head));
    }
    state.SetBytesProcessed(state.iterations() * head.size());
}

} // namespace

BENCHMARK(SmallRequest);
BENCHMARK(NearlyLargestHead)->Arg(1)->Arg(6000)->Unit(benchmark::kMicrosecond);
BENCHMARK(LargestBodyInReads)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
