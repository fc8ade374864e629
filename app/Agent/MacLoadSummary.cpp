/*
 * Turns build budgets, job lists and load figures into the words, counts and levels that the
 * interface shows. The functions keep no state and work only from their arguments, so they can be
 * called in any order. Levels and the overload test compare the exact load, while the text shows
 * it rounded to one decimal.
 */
#include "app/Agent/MacLoadSummary.h"

#include "core/Agent/BuildJob.h"
#include "app/Agent/BuildJobProject.h"

#include <QMap>
#include <algorithm>

namespace mirovanti::MacLoadSummary {

QString budget(const MacLoadBudget& budget)
{
    // When the budget is off, its other fields are not read.
    if (!budget.enabled)
        return QStringLiteral("No limit: agent builds start at once with their own parallelism.");
    const QString builds = budget.concurrency == 1 ? QStringLiteral("1 build")
                                                   : QStringLiteral("%1 builds").arg(budget.concurrency);
    // The ending carries its own full stop, so a normal budget closes with just that: "Now: 1
    // build at a time, 4 jobs each."
    QString ending = QStringLiteral(".");
    switch (budget.reason) {
    case MacLoadBudget::Reason::hot: ending = QStringLiteral(" — this computer is hot, builds run in the background."); break;
    case MacLoadBudget::Reason::memory:
        ending = QStringLiteral(" — memory is short, builds run in the background.");
        break;
    case MacLoadBudget::Reason::lowPower:
        ending = QStringLiteral(" — on a low-power profile, builds run in the background.");
        break;
    case MacLoadBudget::Reason::normal: break;
    }
    return QStringLiteral("Now: %1 at a time, %2 jobs each").arg(builds).arg(budget.jobs) + ending;
}

std::vector<ProjectCount> projects(const std::vector<BuildJob>& jobs, const std::vector<Project>& projects)
{
    QMap<QString, ProjectCount> counts;
    for (const BuildJob& job : jobs) {
        const QString name = BuildJobProject::label(job, BuildJobProject::of(job, projects));
        // The first job of a label creates an entry with both counts at zero.
        ProjectCount& entry = counts[name];
        entry.name = name;
        // The choice yields the counter itself, not a copy, so the increment lands in the entry. A
        // job that is not running counts as waiting.
        ++(job.isRunning() ? entry.running : entry.waiting);
    }
    // Iterating a QMap gives its values without the keys, which is why each entry carries its own
    // name.
    std::vector<ProjectCount> list(counts.cbegin(), counts.cend());
    // The sort must be stable: with A at 3 running and B at 1 running and 2 waiting, both total 3
    // and A stays first.
    std::ranges::stable_sort(list, [](const ProjectCount& a, const ProjectCount& b) {
        return a.running + a.waiting > b.running + b.waiting;
    }); // the map gave them in name order
    return list;
}

LoadLevel loadLevel(double load, int cores)
{
    // At least one core is assumed, so a count of 0 cannot divide by zero. On 8 cores a load of
    // 6.0 gives 0.75, still green; 8.0 gives 1, still orange; 8.1 is red.
    const double ratio = load / std::max(1, cores);
    if (ratio > 1)
        return LoadLevel::red;
    return ratio > 0.75 ? LoadLevel::orange : LoadLevel::green;
}

QString loadText(double load, int cores)
{
    // A load of 8.04 on 8 cores reads "Load 8.0 on 8 cores" although it already counts as
    // overloaded.
    return (cores == 1 ? QStringLiteral("Load %1 on %2 core") : QStringLiteral("Load %1 on %2 cores"))
        .arg(load, 0, 'f', 1)
        .arg(cores);
}

bool overloaded(double load, int cores)
{
    return load > cores;
}

} // namespace mirovanti::MacLoadSummary
