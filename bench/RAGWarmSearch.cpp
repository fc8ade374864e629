// The retrieval index of a 10,000-file project: a search on a warm index with
// nothing changed (it runs before every turn; target under 50 ms, median),
// and the cold build that cuts and indexes every file once.
#include "core/Agent/CodebaseRAGIndex.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace mirovanti;

namespace {

// Times searches over one generated project of small Swift files, shared by both benchmarks.
// BenchProject writes the files and keeps the list of them that each search takes as an argument.
// The warm benchmark searches one index again and again, while the cold one makes an index inside
// the timed loop.
constexpr int benchFiles = 10'000;

class BenchProject {
public:
    BenchProject()
    {
        for (int i = 0; i < benchFiles; ++i) {
            // A hundred files share a folder: file 4242 becomes src/module42/File4242.swift.
            const QString relative = QStringLiteral("src/module%1/File%2.swift").arg(i / 100).arg(i);
            const QString path = m_dir.path() + QLatin1Char('/') + relative;
            // Sections 0 to -2 drop the file name and leave its folder; mkpath also succeeds when
            // that folder already exists.
            QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
            QFile file(path);
            // One arg() call fills every %1 with the same number, so file 4242 alone defines
            // handleRequest4242, the name the warm search asks for.
            if (file.open(QIODevice::WriteOnly))
                file.write(QStringLiteral("/// Handles requests of kind %1.\nfinal class Handler%1 {\n"
                                          "    func handleRequest%1(_ request: Request) -> Response {\n"
                                          "        let parsed = parse(request.body)\n"
                                          "        return Response(status: 200, body: parsed.summary)\n"
                                          "    }\n}\n")
                               .arg(i)
                               .toUtf8());
            m_files.emplace_back(path, relative);
        }
    }
    QString root() const { return m_dir.path(); }
    const std::vector<IndexedFile>& files() const { return m_files; }

private:
    QTemporaryDir m_dir;
    std::vector<IndexedFile> m_files;
};

BenchProject& benchProject()
{
    // Built on first use and kept until the program exits, so repetitions and the other benchmark
    // do not write the files again.
    static BenchProject project;
    return project;
}

void RAGWarmSearch(benchmark::State& state)
{
    const BenchProject& project = benchProject();
    const std::shared_ptr<CodebaseRAGIndex> index = CodebaseRAGIndex::make(project.root());
    // This untimed search takes the cost of indexing, which would otherwise fall on the first pass
    // of the loop.
    index->search(QStringLiteral("warm up"), project.files(), 5);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            index->search(QStringLiteral("where is handleRequest4242 parsed"), project.files(), 5));
}
BENCHMARK(RAGWarmSearch)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void RAGColdBuild(benchmark::State& state)
{
    const BenchProject& project = benchProject();
    for (auto _ : state) {
        // A root of its own each time: no cache file to load.
        const std::shared_ptr<CodebaseRAGIndex> index
            = CodebaseRAGIndex::make(project.root() + QStringLiteral("/#cold%1").arg(state.iterations()));
        benchmark::DoNotOptimize(index->search(QStringLiteral("handleRequest"), project.files(), 5));
    }
}
// A fixed count stops the library from running more builds to settle on a number of its own.
BENCHMARK(RAGColdBuild)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

BENCHMARK_MAIN();
