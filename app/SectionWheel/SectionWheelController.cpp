#include "app/SectionWheel/SectionWheelController.h"

namespace mirovanti {

SectionWheelController& SectionWheelController::shared()
{
    static SectionWheelController controller;
    return controller;
}

// The wheel's panel and key gate arrive with the wheel itself; until then
// installing only records that the wheel is wanted.
void SectionWheelController::install() { m_installed = true; }

void SectionWheelController::uninstall() { m_installed = false; }

} // namespace mirovanti
