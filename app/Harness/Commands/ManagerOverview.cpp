/*
 * Walks the projects one at a time, running two git commands for each, and gathers the results in
 * a Pass private to that refresh. Each finished project starts the next through step(), and the
 * published rows stay as they were until the last one is in.
 */
#include "app/Harness/Commands/ManagerOverview.h"

#include "app/Harness/Commands/ManagerGit.h"
#include "app/Store/ProjectStore.h"
#include "app/Terminal/TerminalRegistry.h"
#include "core/Foundation/ReceivedFuture.h"

#include <QPromise>

namespace mirovanti {

struct ManagerOverview::Pass {
    std::vector<Project> projects;
    std::vector<Row> rows;
    QPromise<void> done;
};

ManagerOverview::ManagerOverview(HostLookup hostFor, QObject* parent)
    : QObject(parent)
    , m_hostFor(hostFor ? std::move(hostFor) : HostLookup(&ProjectStore::host))
{
}

QFuture<void> ManagerOverview::refresh(const ProjectStore& store)
{
    auto pass = std::make_shared<Pass>();
    pass->projects = store.projects();
    pass->done.start();
    QFuture<void> finished = pass->done.future();
    step(pass);
    return finished;
}

void ManagerOverview::step(const std::shared_ptr<Pass>& pass)
{
    // The number of rows gathered doubles as the index of the project to do next, so exactly one
    // row must be pushed per step; an empty store finishes at once.
    if (pass->rows.size() == pass->projects.size()) {
        // Rows are replaced and announced before the future finishes, so whoever waits on it reads
        // the new ones.
        m_rows = std::move(pass->rows);
        Q_EMIT rowsChanged();
        pass->done.finish();
        return;
    }
    const Project& project = pass->projects[pass->rows.size()];
    const std::shared_ptr<ProjectHost> host = m_hostFor(project);
    auto row = std::make_shared<Row>(Row { project.id, project.name, project.tint });
    receivedBy(this,
        ManagerGit::run({ QStringLiteral("rev-parse"), QStringLiteral("--abbrev-ref"), QStringLiteral("HEAD") },
                    project.path, host))
        .then(this,
              [=, this, path = project.path](const ManagerGit::Result& branch) {
                  if (!branch.failed)
                      row->branch = branch.output;
                  return receivedBy(this, ManagerGit::run({ QStringLiteral("status"), QStringLiteral("--porcelain") },
                      path, host));
              })
        .unwrap()
        .then(this, [=, project = project](const ManagerGit::Result& status) {
            // A failed status leaves dirty at 0, the same as a clean tree.
            if (!status.failed)
                row->dirty = int(status.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size());
            row->live = TerminalRegistry::shared().liveCount(project);
            pass->rows.push_back(*row);
            step(pass);
        });
}

} // namespace mirovanti
