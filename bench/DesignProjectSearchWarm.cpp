// A `design_search` query over a design of 200 artboards with its brief,
// memory and theme, once the first query has built the index: every warm
// query still lists the files and looks at each one's stamp. Target: under
// 5 ms, median. The first, index-building query is reported beside it as
// "first_ms".
#include "core/Design/DesignFiles.h"
#include "core/Design/DesignStudioMCP.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>

using namespace mirovanti;

namespace {

void DesignProjectSearchWarm(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString root = QDir(folder.path()).canonicalPath();
    const DesignFiles files(root);
    files.write("{\"colors\":{\"brand\":{\"500\":\"#0f766e\"}}}", QStringLiteral("theme.json"));
    QString brief = QStringLiteral("# Brief\nA neighbourhood bakery: sourdough, pastries and a small cafe.\n");
    for (int i = 0; i < 20; ++i)
        brief += QStringLiteral("## Section %1\nOpening hours, the wholesale list and catering for events.\n").arg(i);
    files.writeText(brief, QStringLiteral("brief.md"));
    files.writeText(QStringLiteral("# Decisions\nHeadlines in the display face; buttons are pills.\n"), QStringLiteral("memory.md"));
    for (int i = 0; i < 200; ++i) {
        QString page = QStringLiteral("export default function Screen%1() {\n  return (\n    <main>\n").arg(i);
        for (int line = 0; line < 60; ++line)
            page += QStringLiteral("      <section className=\"bg-brand-50 p-6\">Fresh loaves and pastry %1 row %2</section>\n")
                        .arg(i)
                        .arg(line);
        page += QStringLiteral("    </main>\n  );\n}\n");
        files.writeText(page, QStringLiteral("artboards/screen-%1.tsx").arg(i));
    }
    const DesignStudioMCP::Context context {root, {}};
    const Json arguments {{"query", "sourdough pastry opening hours"}};
    const auto started = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(DesignStudioMCP::search(arguments, context));
    const double first = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    for (auto _ : state)
        benchmark::DoNotOptimize(DesignStudioMCP::search(arguments, context));
    state.counters["first_ms"] = first;
}

} // namespace

BENCHMARK(DesignProjectSearchWarm)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
