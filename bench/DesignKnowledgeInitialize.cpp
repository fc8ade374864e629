// Time from spawning `mirovanti --mcp-design-knowledge` to its answer to
// "initialize", with the guides and a 2,000-page corpus on disk (the index is
// built beside the handshake, not before it). Target: under 50 ms, median.
#include "bench/DesignKnowledgeCorpus.h"

#include <QProcess>
#include <benchmark/benchmark.h>

using namespace mirovanti;

namespace {

void DesignKnowledgeInitialize(benchmark::State& state)
{
    const bench::KnowledgeCorpus corpus;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), corpus.data());
    env.remove(QStringLiteral("MIROVANTI_MCP_SERVERS"));
    const QByteArray request = R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})"
                               "\n";
    for (auto _ : state) {
        QProcess server;
        server.setProcessEnvironment(env);
        server.start(QStringLiteral(MIROVANTI_BINARY_DIR "/mirovanti"), {QStringLiteral("--mcp-design-knowledge")});
        server.write(request);
        QByteArray reply;
        while (!reply.contains('\n') && server.waitForReadyRead(10000))
            reply += server.readAllStandardOutput();
        state.PauseTiming();
        if (!reply.contains("\"serverInfo\""))
            state.SkipWithError("no initialize answer");
        server.closeWriteChannel();
        server.waitForFinished(10000);
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(DesignKnowledgeInitialize)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
