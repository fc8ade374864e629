#include "Agent/AgentResourceMonitor.h"

#include "Models/AppSettings.h"

#include <QThread>
#include <algorithm>

namespace mirovanti {

AgentResourceMonitor& AgentResourceMonitor::shared()
{
    static AgentResourceMonitor monitor;
    return monitor;
}

AgentResourceMonitor::AgentResourceMonitor()
    : m_cores(std::max(1, QThread::idealThreadCount()))
    , m_budget(MacLoadPolicy::budget({.cores = m_cores}))
{
}

// Thermal state, memory pressure and power saving are not watched yet: the
// machine counts as cool, unpressed and on full power.
MacLoadPolicy::Inputs AgentResourceMonitor::inputs() const
{
    const AppSettings& settings = AppSettings::shared();
    return {.cores = m_cores,
            .enabled = settings.agentBuildLimitEnabled(),
            .concurrency = settings.agentBuildConcurrency()};
}

void AgentResourceMonitor::refresh()
{
    const MacLoadBudget budget = MacLoadPolicy::budget(inputs());
    if (budget == m_budget)
        return;
    m_budget = budget;
    Q_EMIT budgetChanged();
}

} // namespace mirovanti
