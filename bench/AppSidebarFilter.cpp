// Typing in the sidebar's filter over 1,000 projects of 20 sessions each in
// ten areas (target: under 16 ms from the keystroke to the redrawn list).
// Each round sets the filter text and repaints the list's visible part.
#include "app/Models/AppSettings.h"
#include "app/Style/AppPalette.h"
#include "app/Store/ProjectStore.h"
#include "app/Terminal/TerminalRegistry.h"
#include "app/Views/Sidebar/SidebarList.h"
#include "app/Views/Sidebar/SidebarView.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace mirovanti;

namespace {

// Measures how long the sidebar takes to filter and redraw. A fixture fills a store with areas,
// projects and sessions, then shows a view over it before timing starts. The benchmark changes the
// filter text through the view's own field and repaints the list's viewport synchronously, so the
// drawing falls inside the measured time.
constexpr int kSidebarProjects = 1000;

struct SidebarBench {
    SidebarBench()
    {
        std::vector<Area> areas;
        for (int a = 0; a < 10; ++a) {
            Area area;
            area.name = QStringLiteral("Area %1").arg(a);
            areas.push_back(area);
        }
        store.setAreas(areas);
        std::vector<Project> projects;
        for (int i = 0; i < kSidebarProjects; ++i) {
            Project p;
            p.name = QStringLiteral("project %1").arg(i);
            p.path = QStringLiteral("/home/dev/code/project-%1").arg(i);
            // Every fourth project has no area, the others go by their last digit: project 8 gets
            // none, project 13 gets area 3.
            p.areaID = i % 4 ? std::optional(areas[size_t(i % 10)].id) : std::nullopt;
            p.isPinned = i % 50 == 0;
            for (int s = 0; s < 20; ++s)
                p.sessions.push_back(SessionSpec::make(QStringLiteral("dev %1").arg(s), SessionSpec::Kind::shell()));
            projects.push_back(p);
        }
        store.setProjects(std::move(projects));
        view = std::make_unique<SidebarView>(store, terminals, AppSettings::shared(), [] {});
        view->resize(280, 900);
        view->show();
        QApplication::processEvents();
    }

    QTemporaryDir dir;
    // Members are built in this order and destroyed in reverse: the folder exists before the store
    // takes a path in it, and the view goes before the store and terminals it was given.
    ProjectStore store {dir.filePath(QStringLiteral("projects.json"))};
    TerminalRegistry terminals;
    std::unique_ptr<SidebarView> view;
};

void FilterSidebar(benchmark::State& state)
{
    SidebarBench bench;
    const QStringList texts {QStringLiteral("project 1"), QStringLiteral("project 12"), QStringLiteral("7"), QString()};
    int round = 0;
    for (auto _ : state) {
        // The four texts differ from their neighbours in the cycle, so each round really changes
        // the field; the empty one clears the filter before the cycle restarts.
        bench.view->filterField()->setText(texts[round++ % texts.size()]);
        bench.view->list()->viewport()->repaint();
    }
}
BENCHMARK(FilterSidebar)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Must precede the QApplication, which picks its platform plugin when constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    applyColorScheme(ColorScheme::light);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
