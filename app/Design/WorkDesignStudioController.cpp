#include "Design/WorkDesignStudioController.h"

namespace mirovanti {

WorkDesignStudioController& WorkDesignStudioController::shared()
{
    static WorkDesignStudioController controller;
    return controller;
}

} // namespace mirovanti
