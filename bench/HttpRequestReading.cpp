// Framing requests as their bytes arrive: a typical agent call in one read,
// and the largest body allowed (8 MiB) arriving in 64 KiB reads.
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

} // namespace

BENCHMARK(SmallRequest);
BENCHMARK(LargestBodyInReads)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
