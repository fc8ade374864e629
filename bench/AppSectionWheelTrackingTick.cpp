// One 60 Hz tracking tick of the open section wheel that moves the hover from
// one of its seven bubbles to the next, with the repaint it causes (target:
// under 8 ms, half a frame, median).
#include "app/SectionWheel/SectionWheelController.h"
#include "app/Store/ProjectStore.h"
#include "bench/AppBenchmarkMain.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QWidget>

using namespace mirovanti;

namespace {

// Times one pointer step between two neighbouring bubbles of the shared wheel. A window is shown
// and activated first, then a tap of Alt sent to it opens the wheel, and only then are the panel
// and the bubble positions read. Each timed round moves the real cursor, has the wheel track it
// and repaints the panel at once.
void SectionWheelTrackingTick(benchmark::State& state)
{
    QTemporaryDir folder;
    ProjectStore store(folder.filePath(QStringLiteral("projects.json")));
    std::vector<Project> projects(10);
    for (std::size_t i = 0; i < projects.size(); ++i)
        projects[i].name = QStringLiteral("project %1").arg(i);
    store.setProjects(projects);
    QWidget window;
    window.resize(1200, 900);
    window.show();
    window.activateWindow();
    QApplication::processEvents();
    SectionWheelController& wheel = SectionWheelController::shared();
    wheel.isApplicationActive = [] { return true; };
    wheel.install();
    // The press carries no modifiers and the release carries Alt, so each event reports the
    // modifiers held just before it.
    for (const auto& [type, held] : { std::pair { QEvent::KeyPress, Qt::KeyboardModifiers() },
             std::pair { QEvent::KeyRelease, Qt::KeyboardModifiers(Qt::AltModifier) } }) {
        QKeyEvent alt(type, Qt::Key_Alt, held);
        QApplication::sendEvent(&window, &alt);
    }
    QWidget* panel = wheel.panel();
    QCursor::setPos(panel->mapToGlobal((wheel.wheel().center - QPointF(0, 100)).toPoint()));
    wheel.trackPointer();
    if (wheel.slots().size() != 7) {
        state.SkipWithError("the wheel did not show seven bubbles");
        return;
    }
    const QPoint first = panel->mapToGlobal(wheel.slots()[1].center.toPoint());
    const QPoint second = panel->mapToGlobal(wheel.slots()[2].center.toPoint());
    int round = 0;
    for (auto _ : state) {
        // Round 0 goes to the second point, round 1 to the first, so every round lands on a
        // different bubble from the last.
        QCursor::setPos(round++ % 2 ? first : second);
        wheel.trackPointer();
        panel->repaint();
    }
    // The controller is shared and outlives this function, which runs again for each repetition.
    wheel.uninstall();
}
BENCHMARK(SectionWheelTrackingTick)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    return runAppBenchmarks(argc, argv);
}
