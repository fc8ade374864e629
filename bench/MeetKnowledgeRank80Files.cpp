// The meeting's knowledge search on a server project: ranking a spoken
// question over the most files it reads, 80 Markdown files of 64 KiB each
// (target: under 50 ms, median; the answer goes to a live voice).

#include "core/Meet/MeetKnowledgeText.h"

#include <benchmark/benchmark.h>

using namespace mirovanti;

namespace {

// Headings, prose, a list, a table and a code block, repeated to 64 KiB.
QString markdownFile(int index)
{
    const QString block = QStringLiteral(
        "## Section %1\n\nThe service keeps its state in a local store and syncs it when the network returns. "
        "Requests are retried with a growing delay.\n\n- First step of the release\n- Second step, with **emphasis** "
        "and `code`\n\n| column | value |\n|---|---|\n| a | b |\n\n```cpp\nint main() { return 0; }\n```\n\n"
        "> A quoted note about the deployment of build %1.\n\n")
                              .arg(index);
    QString text = QStringLiteral("---\ntitle: File %1\nstatus: active\n---\n# File %1\n\n").arg(index);
    while (text.size() + block.size() <= 65536)
        text += block;
    // Some files hold the words the question asks about.
    if (index % 10 == 0)
        text += QStringLiteral("We decided to version the API with a header.\n");
    return text;
}

void MeetKnowledgeRank80Files(benchmark::State& state)
{
    std::vector<MeetKnowledge::RemoteFile> files;
    for (int i = 0; i < 80; ++i)
        files.push_back({(i < 20 ? QStringLiteral("memory · Decision %1") : QStringLiteral("docs · page-%1")).arg(i),
            markdownFile(i)});
    const QString question = QStringLiteral("What did we decide about the API versioning and the release?");
    for (auto _ : state)
        benchmark::DoNotOptimize(MeetKnowledge::rank(question, files, 3));
    state.counters["files"] = double(files.size());
}
BENCHMARK(MeetKnowledgeRank80Files)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
