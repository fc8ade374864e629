// Streamed text of a remote conversation: 1,000 "item.delta" events for the
// last row of a 5,000-row mirror, each through the binding's dispatch
// (target: under 1 ms per delta, median).
#include "app/Harness/Session/HarnessSession.h"
#include "app/Harness/Session/RemoteSessionBinding.h"
#include "app/Harness/Session/RemoteSessionLink.h"
#include "app/Models/Project.h"
#include "core/Host/HostdEvents.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>

using namespace mirovanti;

namespace {

constexpr int kRows = 5000;
constexpr int kDeltas = 1000;

void RemoteDeltaDispatch(benchmark::State& state)
{
    Project project;
    project.name = QStringLiteral("bench");
    project.path = QStringLiteral("/srv/bench");
    project.hostID = QStringLiteral("bench-host");
    RemoteSessionBinding binding;
    binding.hostID = *project.hostID;
    binding.active = true;
    binding.projects = [project] { return std::vector<Project> {project}; };
    // The link gets the address of a local binding, so the mirror that holds the link is removed
    // before this function returns.
    auto link = std::make_shared<RemoteSessionLink>(project, &binding, true);
    HarnessSession& mirror = HarnessSession::insertRemote(
        std::make_unique<HarnessSession>(QUuid::createUuid(), project, std::nullopt, link, std::nullopt), false);
    binding.loaded.insert(mirror.id, &mirror);
    const QByteArray conversation = uuidText(mirror.id).toUtf8();

    for (auto _ : state) {
        state.PauseTiming();
        std::vector<HarnessItem> rows;
        rows.reserve(kRows);
        for (int i = 0; i < kRows; ++i)
            rows.emplace_back(QStringLiteral("r%1").arg(i), i % 2 ? HarnessItem::Kind::assistant : HarnessItem::Kind::user,
                              QStringLiteral("Row %1 with a few words of text in it").arg(i));
        mirror.setItems(std::move(rows));
        // Every iteration numbers its deltas from 1 again, so the revisions remembered from the
        // last one, up to 1000, are dropped along with the old rows.
        binding.revisions.clear();
        std::vector<HostdEvent> events;
        // Offsets count UTF-8 bytes. The last row, r4999, starts with 39 bytes and each piece,
        // such as " token3", adds 7, so the events carry offsets 39, 46, 53 and so on, each where
        // the piece before it ended.
        qsizetype offset = mirror.items().back().text().toUtf8().size();
        for (int i = 0; i < kDeltas; ++i) {
            const QByteArray piece = QByteArrayLiteral(" token") + QByteArray::number(i % 10);
            // Joined by hand without escaping, which works because the id and the pieces hold no
            // quotes or backslashes.
            events.push_back({std::nullopt, QStringLiteral("item.delta"),
                              "{\"conversation\":\"" + conversation + "\",\"id\":\"r" + QByteArray::number(kRows - 1)
                                  + "\",\"offset\":" + QByteArray::number(offset) + ",\"rev\":" + QByteArray::number(i + 1)
                                  + ",\"text\":\"" + piece + "\"}"});
            offset += piece.size();
        }
        state.ResumeTiming();
        for (const HostdEvent& event : events)
            benchmark::DoNotOptimize(binding.receive(event));
    }
    // The row has 39 bytes before the first delta and 7,039 after the last, so more than 40 shows
    // that text was added.
    if (mirror.items().back().text().toUtf8().size() <= 40)
        state.SkipWithError("the deltas were not applied");
    // The inverted rate is time divided by deltas, in seconds: 1,000 deltas in 0.2 s give 0.0002,
    // which the console prints as 200u.
    state.SetItemsProcessed(state.iterations() * kDeltas);
    state.counters["per_delta_us"]
        = benchmark::Counter(double(state.iterations() * kDeltas), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    HarnessSession::removeRemote(mirror);
}

} // namespace

// One iteration is 1,000 deltas, so its milliseconds read directly as microseconds per delta.
BENCHMARK(RemoteDeltaDispatch)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    // The home and XDG folders are redirected before the application object exists, so paths
    // looked up through them land in a folder that is removed at the end.
    QTemporaryDir home;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        setenv(name, home.path().toLocal8Bit().constData(), 1);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
