// The first build of the knowledge index over the guides and a 2,000-page
// corpus: every page read, fingerprinted, chunked and handed to BM25.
// Reported; no target.
#include "bench/DesignKnowledgeCorpus.h"
#include "core/Design/DesignKnowledgeIndex.h"
#include "core/Design/DesignKnowledgeStore.h"

#include <benchmark/benchmark.h>

using namespace mirovanti;

namespace {

void DesignKnowledgeIndexBuild(benchmark::State& state)
{
    const bench::KnowledgeCorpus corpus;
    const auto sources = DesignKnowledgeStore::sources(corpus.corpus(), bench::KnowledgeCorpus::guides());
    for (auto _ : state) {
        DesignKnowledgeIndex index {QString()};
        const DesignKnowledgeIndex::Report report = index.rebuild(sources);
        state.counters["chunks"] = report.chunks;
        if (report.filesIndexed < 2000)
            state.SkipWithError("pages missing");
    }
}

} // namespace

BENCHMARK(DesignKnowledgeIndexBuild)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
