// One pass of the phone's terminal watcher over 20 running terminals whose
// scrollback is full: it runs on the GUI thread twice a second, so a pass
// must stay far below a frame. Each pass reads every screen's last 60 lines;
// half of the terminals change between passes, as busy ones do.

#include "bench/AppBenchmarkMain.h"

#include "app/Models/Project.h"
#include "app/PhoneAPI/SessionWatcher.h"
#include "app/Store/ProjectStore.h"
#include "app/Terminal/AppTerminalView.h"
#include "app/Terminal/TerminalController.h"
#include "app/Terminal/TerminalRegistry.h"
#include "core/Terminal/TerminalScreen.h"

#include <QCoreApplication>
#include <QDir>

using namespace mirovanti;

namespace {

void PhoneSessionWatcherTick(benchmark::State& state)
{
    ProjectStore store(QDir::homePath() + QStringLiteral("/projects.json"));
    Project project;
    project.name = QStringLiteral("Bench");
    project.path = QDir::homePath();
    for (int i = 0; i < 20; ++i)
        project.sessions.push_back(SessionSpec::make(
            QStringLiteral("t%1").arg(i), SessionSpec::Kind::command(QStringLiteral("sleep 600"))));
    store.setProjects({ project });
    std::vector<TerminalController*> terminals;
    QByteArray full;
    for (int line = 0; line < TerminalScreen::defaultScrollbackLimit + 100; ++line)
        full += "drwxr-xr-x  12 dev  staff   384 build/output/line-" + QByteArray::number(line) + "\r\n";
    for (const SessionSpec& spec : project.sessions) {
        TerminalController* terminal = TerminalRegistry::shared().controller(spec, project);
        terminal->termView()->session().screen().feed(full);
        terminals.push_back(terminal);
    }
    int events = 0;
    SessionWatcher watcher([&events](const QString&, const Json&) { ++events; });
    watcher.tick();
    int pass = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (size_t i = 0; i < terminals.size(); i += 2)
            terminals[i]->termView()->session().screen().feed("pass " + QByteArray::number(pass) + "\r\n");
        ++pass;
        state.ResumeTiming();
        watcher.tick();
    }
    benchmark::DoNotOptimize(events);
    TerminalRegistry::shared().closeAll(project);
}

} // namespace

BENCHMARK(PhoneSessionWatcherTick)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    return runAppBenchmarks(argc, argv);
}
