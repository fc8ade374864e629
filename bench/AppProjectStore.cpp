// Loading and saving projects.json with 1,000 projects of 20 sessions each
// (target: under 50 ms each). Saving is measured as it happens after a
// change and as the first save after loading.
#include "app/Store/ProjectStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace mirovanti;

namespace {

constexpr int kProjects = 1000;
constexpr int kSessions = 20;

// A document of typical projects; their editor files exist so loading keeps them.
QByteArray document(const QString& existingFile)
{
    Json projects = Json::array();
    for (int i = 0; i < kProjects; ++i) {
        Project p;
        p.name = QStringLiteral("project %1").arg(i);
        p.path = QStringLiteral("/home/dev/code/project-%1").arg(i);
        p.areaID = QUuid::createUuid();
        p.claudeProfileID = QUuid::createUuid();
        for (int s = 0; s < kSessions; ++s)
            p.sessions.push_back(s % 2 ? SessionSpec::make(QStringLiteral("claude %1").arg(s), SessionSpec::Kind::claude())
                                       : SessionSpec::make(QStringLiteral("dev %1").arg(s),
                                                           SessionSpec::Kind::command(QStringLiteral("npm run dev"))));
        p.browserTabs = {BrowserTab {QUuid::createUuid(), QStringLiteral("localhost:3000"), std::nullopt, false}};
        p.editorFiles = {existingFile, QFileInfo(existingFile).absolutePath()};
        p.clis = {ProjectCLIRecord {QStringLiteral("gh"), std::nullopt, true}};
        projects.push_back(p.toJson());
    }
    return dumpJsonPretty(Json {{"projects", projects}});
}

struct Fixture {
    Fixture()
    {
        path = dir.filePath(QStringLiteral("projects.json"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(document(path));
    }
    QTemporaryDir dir;
    QString path;
};

void LoadProjects(benchmark::State& state)
{
    Fixture fixture;
    for (auto _ : state) {
        auto* store = new ProjectStore(fixture.path);
        benchmark::DoNotOptimize(store->projects().size());
        state.PauseTiming();
        delete store; // flushes the save the load scheduled
        state.ResumeTiming();
    }
    state.counters["bytes"] = double(QFileInfo(fixture.path).size());
}

// The everyday save: one project changed since the last write.
void SaveProjects(benchmark::State& state)
{
    Fixture fixture;
    ProjectStore store(fixture.path);
    store.save();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const Project& changed = store.projects()[round % kProjects];
        store.rename(changed.id, QStringLiteral("renamed %1").arg(round++));
        state.ResumeTiming();
        store.save();
    }
    if (store.saveFailure() || store.projects().size() != kProjects)
        state.SkipWithError("the store did not round-trip");
}

// The first save after loading, when every project is encoded afresh.
void SaveProjectsFirst(benchmark::State& state)
{
    Fixture fixture;
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<ProjectStore>(fixture.path);
        state.ResumeTiming();
        store->save();
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(LoadProjects)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveProjects)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveProjectsFirst)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
