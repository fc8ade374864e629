// One `search` of the design-knowledge server over the index of the guides
// and a 2,000-page corpus: the BM25 ranking and the answer text. Target:
// under 10 ms, median.
#include "bench/DesignKnowledgeCorpus.h"
#include "core/Design/DesignKnowledgeIndex.h"
#include "core/Design/DesignKnowledgeMCP.h"
#include "core/Design/DesignKnowledgeStore.h"

#include <benchmark/benchmark.h>

using namespace mirovanti;

namespace {

void DesignKnowledgeSearch(benchmark::State& state)
{
    const bench::KnowledgeCorpus corpus;
    DesignKnowledgeIndex index {QString()};
    index.rebuild(DesignKnowledgeStore::sources(corpus.corpus(), bench::KnowledgeCorpus::guides()));
    const QString query = QStringLiteral("pin a section while scrolling with ScrollTrigger stagger");
    for (auto _ : state) {
        const auto hits = index.search(query, std::nullopt, std::nullopt, 6);
        benchmark::DoNotOptimize(DesignKnowledgeMCP::formatSearch(hits, query, true));
        if (hits.size() != 6)
            state.SkipWithError("too few hits");
    }
}

} // namespace

BENCHMARK(DesignKnowledgeSearch)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
