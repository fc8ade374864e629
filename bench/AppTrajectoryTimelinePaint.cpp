// One frame of the trajectory timeline of a 10,000-event session at
// 1,200 × 60 points, under each scale (target: under 8 ms per frame, median).
#include "bench/AppBenchmarkMain.h"
#include "app/Views/Trajectory/TrajectoryTimeline.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

using namespace mirovanti;

namespace {

// Renders a generated session into an off-screen image over and over, in a separate run for each
// scale. The events are built and handed to the widget before the timed loop, so an iteration
// covers clearing the image and rendering the widget. The session has 200 turns of 50 steps, and
// the five sources follow each other in a fixed cycle.
std::vector<TrajectoryEvent> longSession()
{
    const QDateTime start(QDate(2026, 3, 4), QTime(9, 0), Qt::UTC);
    const TrajectoryEvent::Source kinds[] = { TrajectoryEvent::Source::user, TrajectoryEvent::Source::thinking,
                                              TrajectoryEvent::Source::tool, TrajectoryEvent::Source::result,
                                              TrajectoryEvent::Source::assistant };
    std::vector<TrajectoryEvent> events;
    for (int i = 0; i < 10000; ++i) {
        TrajectoryEvent event;
        event.id = QString::number(i);
        event.source = kinds[i % 5];
        event.turn = i / 50;
        event.step = i % 50 + 1;
        event.timestamp = start.addMSecs(qint64(i) * 700);
        event.duration = 0.7;
        events.push_back(std::move(event));
    }
    return events;
}

void TrajectoryTimelinePaint(benchmark::State& state)
{
    TrajectoryTimeline timeline([](const QString&) {});
    timeline.resize(1200, 60);
    timeline.setScale(TrajectoryScale(state.range(0)));
    timeline.setEvents(longSession());
    // IDs are the event indexes as text, so this selects an event in the middle: turn 5000 / 50 =
    // 100, step 5000 % 50 + 1 = 1.
    timeline.setSelectedID(QStringLiteral("5000"));
    // 2,400 × 120 pixels at a ratio of 2 leave the drawing area at 1,200 × 60 points.
    QImage frame(timeline.size() * 2, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(2);
    for (auto _ : state) {
        // Rendering paints over what the image holds, so translucent parts would build up from
        // frame to frame without this.
        frame.fill(Qt::transparent);
        timeline.render(&frame);
    }
    state.counters["blocks"] = double(timeline.blocks().size());
}
BENCHMARK(TrajectoryTimelinePaint)
    ->Arg(int(TrajectoryScale::duration))
    ->Arg(int(TrajectoryScale::turns))
    ->Arg(int(TrajectoryScale::calls))
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runAppBenchmarks(argc, argv);
}
