// One capture of a fixture artboard at 1200 points by the shots queue in the
// hidden host, from page load to the saved PNG. The design folder's profile
// stays alive, as on the canvas; each round changes the code so the shot is
// taken again, and its 768 and 390 shots are waited out untimed. Target: a
// warm capture under 1 s, median.

#include "app/Brisenta/BrisentaProjects.h"
#include "app/Brisenta/BrisentaStore.h"
#include "app/Canvas/BrisentaPreviewProfile.h"
#include "app/Canvas/BrisentaShots.h"
#include "app/Canvas/BrisentaWorkspace.h"
#include "app/Design/DesignRuntime.h"
#include "bench/AppBenchmarkMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>

using namespace mirovanti;

namespace {

const QString fixture = QStringLiteral(R"TSX(export default function Home() {
  return (
    <div className="p-10 bg-white">
      <h1 className="text-3xl font-bold text-ink-900 mb-4">Home</h1>
      <div className="grid grid-cols-3 gap-4">
        {[1, 2, 3, 4, 5, 6].map((n) => <div key={n} className="h-24 rounded-card bg-brand-500 shadow-card"></div>)}
      </div>
    </div>
  );
}
)TSX");

void CanvasArtboardShot(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString design = folder.path() + QStringLiteral("/project/.mirovanti/design");
    BrisentaStore store(folder.path() + QStringLiteral("/app.db"));
    BrisentaProjects projects(store);
    BrisentaWorkspace workspace(projects);
    BrisentaShots shots(workspace);
    // The copies the build installed; no resource folder lies beside a benchmark.
    BrisentaPreviewProfile::useScripts(QStringLiteral(MIROVANTI_BINARY_DIR "/Mirovanti_MirovantiCore.resources/CanvasRuntime"));
    const auto profile = BrisentaPreviewProfile::forDesignDir(design);
    BrisentaTheme theme = BrisentaTheme::defaultTheme();
    theme.googleHrefs.clear(); // no network in a measure
    std::vector<double> milliseconds;
    int round = 0;
    for (auto _ : state) {
        int finished = 0;
        bool saved = false;
        QElapsedTimer timer;
        const auto connection = QObject::connect(&shots, &BrisentaShots::jobFinished,
                                                 [&](const QString&, int width, bool ok) {
                                                     if (width == 1200) {
                                                         saved = ok;
                                                         milliseconds.push_back(timer.nsecsElapsed() / 1e6);
                                                         state.SetIterationTime(timer.nsecsElapsed() / 1e9);
                                                     }
                                                     ++finished;
                                                 });
        timer.start();
        shots.capture({{QStringLiteral("Home"), QStringLiteral("Home.tsx"),
                        fixture + QStringLiteral("// %1\n").arg(++round), 1200, 0, 0, 0}},
                      design, theme, std::nullopt);
        const bool done = waitForEvents([&] { return finished == 3; }, 60000);
        QObject::disconnect(connection);
        if (!done || !saved || !QFileInfo::exists(design + QStringLiteral("/_design/.shots/Home@1200.png"))) {
            state.SkipWithError("the shot was not captured");
            return;
        }
    }
    std::vector<double> warm(milliseconds.begin() + 1, milliseconds.end());
    std::sort(warm.begin(), warm.end());
    state.counters["first_ms"] = milliseconds.front();
    state.counters["warm_median_ms"] = warm.empty() ? 0 : warm[warm.size() / 2];
}

} // namespace

BENCHMARK(CanvasArtboardShot)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

int main(int argc, char** argv)
{
    return runAppBenchmarks(argc, argv, [] { DesignRuntime::registerScheme(); });
}
