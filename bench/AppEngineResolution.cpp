// What every send and every role label pays: resolving a thread's engine,
// model and account in a project (statuses from the profile stores and the
// roster), and reading an account's Codex model list whose file has not
// changed (one stamp check). Both run on the main thread many times a second.
#include "core/Engines/CodexModels.h"
#include "app/Harness/Session/ProjectEngineChoice.h"
#include "app/Engines/EngineAvailability.h"
#include "app/Models/AppSettings.h"
#include "app/Models/EngineProfiles.h"
#include "app/Store/ProjectStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace mirovanti;

namespace {

void ResolveAThreadInAProject(benchmark::State& state)
{
    QDir().mkpath(QDir::homePath() + "/app");
    ProjectStore store(QDir::homePath() + "/projects.json");
    const Project project = store.addProject(QDir::homePath() + "/app");
    ProjectEngineChoice::setAgents(store, HarnessProvider::codex, true, project.id);
    for (const char* name : {"Work", "Personal", "Team"})
        ClaudeProfiles::shared().addProfile(QString::fromLatin1(name));
    AppSettings::shared().setSelectedEngines({HarnessProvider::codex, HarnessProvider::claude});
    std::vector<EngineStatus> engines;
    for (const HarnessProvider provider : allCases<HarnessProvider>()) {
        EngineStatus status;
        status.provider = provider;
        status.executable = "/usr/local/bin/" + toString(provider);
        for (const EngineProfile& profile : EngineProfileStore::of(provider).profiles())
            status.accounts.push_back({profile.id, EngineStatus::SignIn::yes});
        engines.push_back(status);
    }
    // Fixed statuses, so no probe of this machine runs while measuring.
    EngineAvailability availability(engines);
    const QMap<HarnessProvider, QUuid> profiles {{HarnessProvider::claude, engines[0].accounts.back().id}};
    for (auto _ : state) {
        const auto resolution = availability.resolve(ThreadRole {HarnessProvider::claude, "opus", {}},
                                                     ThreadKind::research, project.id, profiles, true, true, false);
        benchmark::DoNotOptimize(resolution.selection);
    }
}
BENCHMARK(ResolveAThreadInAProject)->Unit(benchmark::kMicrosecond);

void CodexModelsOfAnUnchangedFile(benchmark::State& state)
{
    const QString home = QDir::homePath() + "/.codex";
    QDir().mkpath(home);
    Json models = Json::array();
    for (int i = 0; i < 40; ++i)
        models.push_back({{"slug", "model-" + std::to_string(i)},
                          {"display_name", "Model " + std::to_string(i)},
                          {"priority", i % 7},
                          {"supported_reasoning_levels", Json::parse(R"([{"effort":"low"},{"effort":"high"}])")}});
    QFile file(home + "/models_cache.json");
    file.open(QIODevice::WriteOnly);
    file.write(dumpJson(Json {{"models", models}}));
    file.close();
    for (auto _ : state)
        benchmark::DoNotOptimize(CodexModels::catalog(std::nullopt).models.size());
}
BENCHMARK(CodexModelsOfAnUnchangedFile)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
