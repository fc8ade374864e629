// The conversation registry's everyday costs for a project of 100
// conversations of 200 rows each: a save request, which rewrites the whole
// stored list at once (target: under 5 ms), restoring the project at its first
// use (target: under 100 ms), and reading a conversation's reply language
// after the agent added a row (target: under 10 µs: no new detection).
#include "core/Foundation/Defaults.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Models/Project.h"
#include "core/Sessions/SessionArchive.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>

using namespace mirovanti;

namespace {

constexpr int kConversations = 100;
constexpr int kRows = 200;

std::vector<HarnessItem> registryBenchRows(int conversation)
{
    std::vector<HarnessItem> rows;
    for (int i = 0; i < kRows; ++i) {
        const QString id = QStringLiteral("c%1-r%2").arg(conversation).arg(i);
        if (i % 4 == 0)
            rows.emplace_back(id, HarnessItem::Kind::user,
                              QStringLiteral("Bitte repariere den fehlerhaften Build, Schritt %1").arg(i));
        else
            rows.emplace_back(id, HarnessItem::Kind::assistant, QStringLiteral("Reply %1 with some words").arg(i));
    }
    return rows;
}

Project registryBenchProject(const QString& root)
{
    Project project;
    project.name = QStringLiteral("bench");
    project.path = root + QStringLiteral("/") + uuidText(project.id);
    QDir().mkpath(project.path);
    return project;
}

// A project whose 100 conversations are live and saved once.
Project filledProject(const QString& root)
{
    const Project project = registryBenchProject(root);
    for (int i = 0; i < kConversations; ++i) {
        HarnessSession& session = HarnessSession::open(project, std::nullopt, false);
        session.setItems(registryBenchRows(i));
        session.setName(QStringLiteral("Conversation %1").arg(i));
    }
    return project;
}

void SaveRequest(benchmark::State& state)
{
    const Project project = filledProject(QDir::homePath());
    const std::vector<HarnessSession*> sessions = HarnessSession::conversations(project.id);
    int round = 0;
    for (auto _ : state)
        HarnessSession::persist(project.id, sessions[round++ % sessions.size()]->id);
    HarnessSession::forget(project.id);
}

void RestoreProject(benchmark::State& state)
{
    const Project stored = filledProject(QDir::homePath());
    const QVariant list = Defaults::standard().value(QStringLiteral("harnessConversations.") + uuidText(stored.id));
    for (auto _ : state) {
        state.PauseTiming();
        const Project project = registryBenchProject(QDir::homePath());
        Defaults::standard().setValue(QStringLiteral("harnessConversations.") + uuidText(project.id), list);
        state.ResumeTiming();
        benchmark::DoNotOptimize(HarnessSession::sessions(project).size());
        state.PauseTiming();
        // Closing them archives them: those writes are not the restore's.
        HarnessSession::forget(project.id);
        SessionArchive::flushAll();
        state.ResumeTiming();
    }
}

void ReplyLanguageAfterAReply(benchmark::State& state)
{
    HarnessSession session(QUuid::createUuid(), QDir::homePath());
    session.setItems(registryBenchRows(0));
    if (session.userLanguage() != QStringLiteral("German"))
        state.SkipWithError("the language was not detected");
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        session.appendItem(HarnessItem(QStringLiteral("reply-%1").arg(round++), HarnessItem::Kind::assistant,
                                       QStringLiteral("More output")));
        state.ResumeTiming();
        benchmark::DoNotOptimize(session.userLanguage());
    }
}

} // namespace

BENCHMARK(SaveRequest)->Unit(benchmark::kMillisecond);
BENCHMARK(RestoreProject)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(ReplyLanguageAfterAReply)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // Everything the registry stores goes to a home of its own.
    QTemporaryDir home;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        setenv(name, home.path().toLocal8Bit().constData(), 1);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
