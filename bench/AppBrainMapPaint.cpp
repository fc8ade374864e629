// One frame of the brain picture at 1000 × 400: the six regions tinted, each
// over its glow, with their seams, caches warm (target: under 8 ms per frame,
// half a frame at 60 Hz, median).
#include "bench/AppBenchmarkMain.h"
#include "app/Brain/BrainColor.h"
#include "app/Brain/BrainResources.h"
#include "app/Views/Brain/BrainPicture.h"

#include <QImage>
#include <benchmark/benchmark.h>

using namespace mirovanti;

namespace {

void BrainMapPaint(benchmark::State& state)
{
    BrainPicture picture(BrainResources::shared());
    picture.setReduceMotion(false);
    picture.resize(1000, 400);
    const HarnessProvider engines[] = {HarnessProvider::claude, HarnessProvider::codex, HarnessProvider::gemini};
    int index = 0;
    for (const auto& [kind, name] : EnumNames<ThreadKind>::table)
        picture.setColor(kind, brainColor(engines[index++ % 3], kind));
    picture.setHovered(ThreadKind::research);
    // At the widget's own pixel ratio, so its caches are the ones drawn.
    QImage frame(picture.size(), QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    picture.render(&frame);
    for (auto _ : state) {
        frame.fill(Qt::transparent);
        picture.render(&frame);
    }
}
BENCHMARK(BrainMapPaint)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    return runAppBenchmarks(argc, argv);
}
