#pragma once

#include "Agent/MacLoadPolicy.h"

#include <QObject>

namespace mirovanti {

// Keeps the build budget in step with the machine and the two build settings.
class AgentResourceMonitor : public QObject {
    Q_OBJECT
public:
    static AgentResourceMonitor& shared();

    MacLoadBudget budget() const { return m_budget; }
    // What the budget is computed from now.
    MacLoadPolicy::Inputs inputs() const;
    // Recomputes the budget; announces it only when it changed.
    void refresh();

Q_SIGNALS:
    void budgetChanged();

private:
    AgentResourceMonitor();

    int m_cores;
    MacLoadBudget m_budget;
};

} // namespace mirovanti
