// Showing the Changes panel's "All files" tab over 100,000 tracked paths with
// 1,000 changes (target: under 16 ms on the GUI thread, median): the tab is
// chosen and the panel drawn once.
#include "app/Views/Changes/ChangesPanel.h"
#include "bench/AppBenchmarkMain.h"

#include <QApplication>

using namespace mirovanti;

namespace {

ChangesPanelData allFilesData()
{
    ChangesPanelData data;
    QStringList tracked;
    // Path 1234 becomes module1, component4, file34. A module holds 20 components of 50 files, so
    // all 100,000 paths differ.
    for (int i = 0; i < 100000; ++i)
        tracked << QStringLiteral("packages/module%1/src/component%2/file%3.ts").arg(i / 1000).arg(i / 50 % 20).arg(i % 50);
    // A step of 97 spreads the changes over the tree; the last index is 999 × 97 = 96,903, still
    // within the list.
    for (int i = 0; i < 1000; ++i)
        data.files.push_back({tracked[i * 97], std::nullopt, ChangeKind::modified, i % 40, i % 7, false});
    data.tree = FileTreeNode::build(tracked, data.files);
    data.branch = QStringLiteral("feature");
    data.baseRef = QStringLiteral("origin/main");
    data.gitHub = {GitHubAvailability::Kind::notConnected, {}};
    return data;
}

void ChangesAllFilesTabShow(benchmark::State& state)
{
    const ChangesPanelData data = allFilesData();
    for (auto _ : state) {
        state.PauseTiming();
        auto panel = std::make_unique<ChangesPanelContent>(ChangesPanelContent::Actions {}, ChangesTab::changes, MergeMethod::squash);
        panel->resize(480, 800);
        panel->setData(data);
        panel->show();
        // Lets the first layout and paint happen on the other tab, untimed.
        QApplication::processEvents();
        state.ResumeTiming();
        panel->setTab(ChangesTab::allFiles);
        // Paints before returning, so the drawing falls inside the timed part; a queued update
        // would not.
        panel->repaint();
        state.PauseTiming();
        panel.reset();
        state.ResumeTiming();
    }
}
// Fifteen fresh panels per repetition; only the aggregates over the five repetitions are reported.
BENCHMARK(ChangesAllFilesTabShow)->Unit(benchmark::kMillisecond)->Iterations(15)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    return runAppBenchmarks(argc, argv);
}
