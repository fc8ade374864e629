// A thread panel of 100 helper threads, each with two open workers and a
// build job waiting for a slot (target: under 8 ms, median, from one change
// of the conversation registry to the recomputed and repainted panel). Each
// round announces a registry change, lets the panel's one refresh of the
// event-loop turn run, and repaints the panel.
#include "app/Harness/Session/HarnessSession.h"
#include "app/Harness/Parts/HarnessThreads.h"
#include "app/Views/ThreadPanels/ThreadPanel.h"
#include "bench/AppBenchmarkMain.h"
#include "core/Agent/BuildJob.h"

#include <QApplication>

using namespace mirovanti;

namespace {

constexpr int kPanelThreads = 100;

struct ThreadPanelBench {
    ThreadPanelBench()
    {
        project.id = QUuid::createUuid();
        project.name = QStringLiteral("atlas");
        project.path = dir.filePath(QStringLiteral("atlas"));
        std::vector<BuildJob> queued;
        for (int n = 0; n < kPanelThreads; ++n) {
            HarnessSession& thread =
                HarnessSession::add(std::make_unique<HarnessSession>(project.id, project.path));
            thread.setName(QStringLiteral("Helper thread %1").arg(n));
            thread.kind = ThreadKind::build;
            threads.push_back(&thread);
            for (int w = 0; w < 2; ++w) {
                HarnessSession& worker =
                    HarnessSession::add(std::make_unique<HarnessSession>(project.id, project.path));
                worker.openedBy = thread.id;
                worker.parentID = thread.id;
            }
            BuildJob job;
            job.id = QStringLiteral("job-%1").arg(n);
            job.threadID = uuidText(thread.id);
            job.state = QStringLiteral("waiting");
            job.args = {QStringLiteral("make"), QStringLiteral("-j4")};
            job.queuedAt = double(QDateTime::currentSecsSinceEpoch());
            queued.push_back(job);
        }
        jobs = std::make_unique<BuildJobs>(dir.filePath(QStringLiteral("jobs")), queued);
        ThreadPanel::Inputs inputs;
        inputs.project = project;
        inputs.threads = [this] { return threads; };
        inputs.openThread = [] { return std::optional<QUuid>(); };
        inputs.setOpenThread = [](const std::optional<QUuid>&) {};
        inputs.isExpanded = {[] { return true; }, [](bool) {}};
        panel = std::make_unique<ThreadPanel>(std::move(inputs), *jobs);
        panel->resize(364, 800);
        panel->show();
        QApplication::processEvents();
    }
    ~ThreadPanelBench()
    {
        panel.reset();
        HarnessSession::closeAll();
    }

    QTemporaryDir dir;
    Project project;
    std::vector<HarnessSession*> threads;
    std::unique_ptr<BuildJobs> jobs;
    std::unique_ptr<ThreadPanel> panel;
};

void ThreadPanelRefresh(benchmark::State& state)
{
    ThreadPanelBench bench;
    if (bench.panel->cards().size() != std::size_t(kPanelThreads))
        state.SkipWithError("the queued threads are not all listed as live");
    for (auto _ : state) {
        HarnessThreads::shared().bump();
        QApplication::processEvents();
        bench.panel->repaint();
    }
}
BENCHMARK(ThreadPanelRefresh)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

// Each round names one thread anew with a megabyte without a space, as an
// agent may name the thread it opens, and shows the panel's card of it.
void ThreadCardHugeUnbrokenTitle(benchmark::State& state)
{
    ThreadPanelBench bench;
    QString name(1 << 20, u't');
    for (auto _ : state) {
        name[0] = name[0] == u't' ? u'u' : u't';
        bench.threads.front()->setName(name);
        HarnessThreads::shared().bump();
        QApplication::processEvents();
        bench.panel->repaint();
    }
}
BENCHMARK(ThreadCardHugeUnbrokenTitle)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    return runAppBenchmarks(argc, argv);
}
