#pragma once

// One heavy build or test that an agent runs under the build wrapper, as
// the build queue lists it.

#include <QStringList>
#include <optional>
#include <vector>

namespace mirovanti {

struct BuildJob {
    // The tool's name followed by its arguments.
    QStringList args;
    // The conversation that started it, as the agent's environment named it.
    std::optional<QString> threadID;
    // "running" while it holds a build slot, "waiting" while queued.
    QString state;
    // Seconds since 1970.
    double queuedAt = 0;
    std::optional<double> startedAt;

    // The command line for display, each argument shell-quoted when needed.
    QString command() const;
};

// The build queue's current jobs, queued and running, as the build wrapper's
// job records list them (none until the queue reads them). Main thread.
struct BuildJobs {
    static BuildJobs& shared();
    std::vector<BuildJob> jobs;
};

} // namespace mirovanti
