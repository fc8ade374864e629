// The card data of a projects list of 40 designs of 500 files each (artboards,
// assets in nested folders, chat sessions and shots), computed on the thread
// pool as the list does on every refresh. Target: under 100 ms, median.
#include "app/Design/DesignProjectCardData.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace mirovanti;

namespace {

// Builds 40 design folders on disk, then times how long the card data of all of them takes to
// load. The folders are laid out before the loop, so writing 20,000 files is not part of the time.
// Each iteration passes the same sources to one load call and blocks on its future until the whole
// list is done.
void writeFile(const QString& path, const QByteArray& bytes)
{
    // Dropping the last section leaves the folder: "a/b/c.md" gives "a/b". It has to exist first,
    // because opening a file for writing does not create folders.
    QDir().mkpath(path.section(u'/', 0, -2));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

void DesignCardDataForty(benchmark::State& state)
{
    QTemporaryDir folder;
    std::vector<DesignProjectCardData::Source> sources;
    for (int d = 0; d < 40; ++d) {
        DesignProject project;
        project.id = QUuid::createUuid();
        project.name = QStringLiteral("design-%1").arg(d);
        project.created = project.updated = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
        const QString root = folder.path() + u'/' + project.name;
        for (int i = 0; i < 500; ++i) {
            QString relative;
            // Each kind gets 100 of the 500 files. For example, i = 11 falls in case 1 and becomes
            // assets/set-4/image-11.png, as 11 % 7 is 4.
            switch (i % 5) {
            case 0: relative = QStringLiteral("artboards/screen-%1.tsx").arg(i); break;
            case 1: relative = QStringLiteral("assets/set-%1/image-%2.png").arg(i % 7).arg(i); break;
            case 2: relative = QStringLiteral("sessions/chat-%1/turn-%2.jsonl").arg(i % 3).arg(i); break;
            case 3: relative = QStringLiteral(".shots/screen-%1@1200.png").arg(i); break;
            default: relative = QStringLiteral("notes/deep/a/b/note-%1.md").arg(i); break;
            }
            writeFile(root + u'/' + relative, QByteArrayLiteral("// @device: phone\n"));
        }
        sources.push_back({project, root});
    }
    for (auto _ : state) {
        QFuture<DesignProjectCardData> loading = DesignProjectCardData::load(sources);
        loading.waitForFinished();
        benchmark::DoNotOptimize(loading.resultCount());
    }
}

} // namespace

// Real time, since the waiting thread uses little CPU while the pool works.
BENCHMARK(DesignCardDataForty)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
