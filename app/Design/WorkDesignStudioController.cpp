#include "app/Design/WorkDesignStudioController.h"

namespace mirovanti {

WorkDesignStudioController& WorkDesignStudioController::shared()
{
    static WorkDesignStudioController controller;
    return controller;
}

void WorkDesignStudioController::save(const Saved& saved, const QUuid& projectID)
{
    if (state(projectID) == saved)
        return;
    m_states.insert(projectID, saved);
    Q_EMIT changed(projectID);
}

} // namespace mirovanti
