// One frame of a running turn's send button: the button under its working ring, drawn with the ring's
// light a frame further on, as the window repaints it a dozen times a second for as long as a turn runs
// (target: under 50 µs; it took 150 µs while the ring stroked its gradient at every frame).
#include "bench/AppBenchmarkMain.h"
#include "app/Views/Composer/ComposerSendButton.h"
#include "app/Widgets/WorkingRing.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QVariantAnimation>
#include <benchmark/benchmark.h>

using namespace mirovanti;

namespace {

void SendButtonFrameWhileBusy(benchmark::State& state)
{
    // The desktop's motion on, as a person's desktop has it: the offscreen platform has none.
    QApplication::setEffectEnabled(Qt::UI_General, true);
    QWidget window;
    window.resize(64, 64);
    auto* button = new ComposerSendButton(QColor(0, 122, 255), &window);
    button->move(16, 16);
    window.show();
    button->setFace({true, QStringLiteral("stop.fill"), true});
    auto* ring = button->findChild<WorkingRing*>();
    // The ring has faded in.
    const auto* fade = ring ? qobject_cast<QGraphicsOpacityEffect*>(ring->graphicsEffect()) : nullptr;
    if (!ring || !fade || !waitForEvents([&] { return fade->opacity() >= 1 && ring->runningAnimation(); }, 5000)) {
        state.SkipWithError("the busy button shows no turning ring");
        return;
    }
    QImage frame(button->size() * button->devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(button->devicePixelRatio());
    int shown = 0;
    for (auto _ : state) {
        ring->runningAnimation()->setCurrentTime(shown++ * 83);
        frame.fill(Qt::transparent);
        button->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(SendButtonFrameWhileBusy)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return runAppBenchmarks(argc, argv);
}
