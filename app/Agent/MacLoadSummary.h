#pragma once

// The build budget and the machine's load in words, for the Builds & tests
// panel, its rail badge and the agent build settings.

#include "core/Agent/MacLoadPolicy.h"
#include "app/Models/Project.h"

#include <QString>
#include <vector>

namespace mirovanti {

struct BuildJob;

namespace MacLoadSummary {

// One sentence saying what the budget does now.
QString budget(const MacLoadBudget& budget);

struct ProjectCount {
    QString name;
    int running = 0;
    int waiting = 0;
    bool operator==(const ProjectCount&) const = default;
};
// Running and waiting jobs per project label, most jobs first, then by name.
// Two projects that share a name share one entry.
std::vector<ProjectCount> projects(const std::vector<BuildJob>& jobs, const std::vector<Project>& projects);

// How loaded the machine is: green up to three quarters of its cores, orange
// up to all of them, red above.
enum class LoadLevel { green, orange, red };
LoadLevel loadLevel(double load, int cores);
// "Load 7.6 on 8 cores".
QString loadText(double load, int cores);
// The load is above the core count.
bool overloaded(double load, int cores);

} // namespace MacLoadSummary
} // namespace mirovanti
