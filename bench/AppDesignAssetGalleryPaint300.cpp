// One paint of the asset gallery at 1200 × 800 holding 300 assets, the
// thumbnails of the cards in view already decoded (target: under 16 ms,
// a frame at 60 Hz, median). Decoding runs on the pool, never in the paint.
#include "bench/AppBenchmarkMain.h"
#include "app/Agent/DesignTeamRunner.h"
#include "app/Views/DesignStudio/DesignAssetGallery.h"
#include "app/Views/DesignStudio/DesignTeamImage.h"
#include "core/Design/DesignFiles.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QApplication>
#include <QThreadPool>
#include <benchmark/benchmark.h>

using namespace mirovanti;

namespace {

void DesignAssetGalleryPaint300(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString root = QDir(folder.path()).canonicalPath();
    const DesignFiles files(root);
    QImage image(1536, 1024, QImage::Format_RGB32);
    image.fill(QColor(70, 130, 180));
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    image.save(&png, "PNG");
    Json array = Json::array();
    for (int i = 0; i < 300; ++i) {
        const QString path = QStringLiteral("assets/pic-%1.png").arg(i);
        files.write(png.data(), path);
        array.push_back(DesignAsset {path, QStringLiteral("A harbour at dawn"), QStringLiteral("codex//"), 1536, 1024,
                                     QDateTime::fromSecsSinceEpoch(1767348000 + i, Qt::UTC), QUuid::createUuid()}
                            .toJson());
    }
    files.write(DesignTeamJSON::encode(array), DesignAssets::file);
    DesignTeamRunner runner;
    DesignAssetGallery gallery(root, runner);
    gallery.resize(1200, 800);
    gallery.show();
    QApplication::processEvents();
    QImage frame(gallery.size(), QImage::Format_ARGB32_Premultiplied);
    gallery.render(&frame);
    // The decodes the first paint started finish on the pool and land here.
    QThreadPool::globalInstance()->waitForDone();
    QApplication::processEvents();
    int decoded = 0;
    for (DesignAssetCard* card : gallery.cards())
        decoded += card->image()->hasImage() ? 1 : 0;
    for (auto _ : state)
        gallery.render(&frame);
    // Only the cards in view are decoded.
    state.counters["decoded"] = decoded;
}
BENCHMARK(DesignAssetGalleryPaint300)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    return runAppBenchmarks(argc, argv);
}
