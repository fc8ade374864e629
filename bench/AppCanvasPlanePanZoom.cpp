// Zooming and panning a canvas plane of 30 tiles showing their shots: each
// frame is one wheel zoom or one trackpad pan over the plane, handled and
// painted at once. Target: every frame under 16 ms; median and worst are
// reported.

#include "app/Brisenta/BrisentaProjects.h"
#include "app/Brisenta/BrisentaStore.h"
#include "app/Canvas/BrisentaShots.h"
#include "app/Canvas/BrisentaWorkspace.h"
#include "app/Design/DesignRuntime.h"
#include "app/Views/Canvas/ArtboardTile.h"
#include "app/Views/Canvas/BrisentaCanvas.h"
#include "bench/AppBenchmarkMain.h"
#include "core/Brisenta/BrisentaFiles.h"
#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <algorithm>
#include <benchmark/benchmark.h>

using namespace mirovanti;

namespace {

void CanvasPlanePanZoom(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString design = folder.path() + QStringLiteral("/project/.mirovanti/design");
    BrisentaStore store(folder.path() + QStringLiteral("/app.db"));
    BrisentaProjects projects(store);
    BrisentaWorkspace workspace(projects);
    HostFiles files(LocalHost::shared(), folder.path() + QStringLiteral("/project"));
    std::vector<BrisentaArtboard> boards;
    for (int i = 0; i < 30; ++i) {
        const QString id = QStringLiteral("Board%1").arg(i);
        QImage image(1200, 2400, QImage::Format_RGB32);
        image.fill(QColor::fromHsv((i * 37) % 360, 80, 230));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        BrisentaFiles::saveShot(design, id, 1200, QString::fromLatin1(png.toBase64()), QStringLiteral("-"), files);
        boards.push_back({id, id + QStringLiteral(".tsx"), QStringLiteral("code"), 1200, 2400,
                          40 + (i % 6) * 1280.0, 40 + (i / 6) * 2500.0});
    }
    BrisentaCanvas canvas(workspace);
    BrisentaTheme theme = BrisentaTheme::defaultTheme();
    theme.googleHrefs.clear();
    canvas.setInputs({boards, theme, std::nullopt, design, BrisentaCanvasMode::hand, false});
    canvas.resize(1440, 900);
    canvas.show();
    // The shots are read off the window's thread: the plane is measured once each tile shows its
    // own, as a person first sees it.
    const auto everyTileShot = [&] {
        const auto& tiles = canvas.tiles();
        return !tiles.empty()
            && std::all_of(tiles.begin(), tiles.end(), [](const ArtboardTile* tile) { return tile->hasSnapshot(); });
    };
    if (!waitForEvents(everyTileShot, 60000)) {
        state.SkipWithError("a tile has no shot");
        return;
    }

    std::vector<double> frames;
    int step = 0;
    for (auto _ : state) {
        const QPointF at(300 + (step * 37) % 800, 200 + (step * 53) % 500);
        const bool zoomStep = step % 2 == 0;
        // In and out in turns of 20, so the scale wanders between about 10 % and 150 %.
        const int direction = (step / 20) % 2 == 0 ? 1 : -1;
        QWheelEvent wheel(at, canvas.mapToGlobal(at), zoomStep ? QPoint() : QPoint(-23, 11) * direction,
                          zoomStep ? QPoint(0, 60 * direction) : QPoint(-69, 33) * direction, Qt::NoButton, {},
                          Qt::NoScrollPhase, false);
        QElapsedTimer timer;
        timer.start();
        QApplication::sendEvent(&canvas, &wheel);
        canvas.repaint();
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        frames.push_back(seconds * 1000);
        ++step;
    }
    std::sort(frames.begin(), frames.end());
    state.counters["median_ms"] = frames[frames.size() / 2];
    state.counters["worst_ms"] = frames.back();
    state.counters["scale_end"] = canvas.view().scale;
}

} // namespace

BENCHMARK(CanvasPlanePanZoom)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(400);

int main(int argc, char** argv)
{
    return runAppBenchmarks(argc, argv, [] { DesignRuntime::registerScheme(); });
}
