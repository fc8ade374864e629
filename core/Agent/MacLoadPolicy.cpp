#include "Agent/MacLoadPolicy.h"

#include <algorithm>

namespace mirovanti {

MacLoadBudget MacLoadPolicy::budget(const Inputs& inputs)
{
    using Reason = MacLoadBudget::Reason;
    const int cores = std::max(1, inputs.cores);
    const int reserve = inputs.cores >= 8 ? cores / 4 : 2;
    const auto halve = [](int slots) { return std::max(2, slots / 2); };

    int slots = std::max(2, cores - reserve);
    Reason reason = Reason::normal;
    if (inputs.lowPower) {
        slots = halve(slots);
        reason = Reason::lowPower;
    }
    if (inputs.thermal == Thermal::serious) {
        slots = halve(slots);
        reason = Reason::hot;
    } else if (inputs.thermal == Thermal::critical) {
        slots = 2;
        reason = Reason::hot;
    }
    if (inputs.memory == Memory::warning) {
        slots = halve(slots);
        reason = Reason::memory;
    } else if (inputs.memory == Memory::critical) {
        slots = 2;
        reason = Reason::memory;
    }

    const bool strained = inputs.thermal == Thermal::serious || inputs.thermal == Thermal::critical
        || inputs.memory != Memory::normal;
    int concurrency = 0;
    if (strained)
        concurrency = 1;
    else if (inputs.concurrency >= 1)
        concurrency = std::min(inputs.concurrency, 4);
    else
        concurrency = slots >= 8 ? 2 : 1;

    return MacLoadBudget {
        .enabled = inputs.enabled,
        .concurrency = concurrency,
        .jobs = std::max(1, slots / concurrency),
        .maxLoad = cores * (reason == Reason::normal ? 1.0 : 0.75),
        .background = reason != Reason::normal,
        .cores = cores,
        .reason = reason,
    };
}

QString MacLoadSummary::budget(const MacLoadBudget& budget)
{
    if (!budget.enabled)
        return QStringLiteral("No limit: agent builds start at once with their own parallelism.");
    const QString builds = budget.concurrency == 1 ? QStringLiteral("1 build")
                                                   : QStringLiteral("%1 builds").arg(budget.concurrency);
    const QString core = QStringLiteral("%1 at a time, %2 jobs each").arg(builds).arg(budget.jobs);
    switch (budget.reason) {
    case MacLoadBudget::Reason::hot: return core + QStringLiteral(" — the Mac is hot, builds run in the background.");
    case MacLoadBudget::Reason::memory:
        return core + QStringLiteral(" — memory is short, builds run in the background.");
    case MacLoadBudget::Reason::lowPower:
        return core + QStringLiteral(" — Low Power Mode, builds run in the background.");
    case MacLoadBudget::Reason::normal: break;
    }
    return QStringLiteral("Now: ") + core + QLatin1Char('.');
}

} // namespace mirovanti
