/*
 * Handles a request for the Engines pane from start to end within one call, announcing both the
 * rise and the fall of the flag.
 */
#include "app/Views/Settings/EnginesSettingsNavigation.h"

#include "app/Views/Settings/SettingsPresentation.h"
#include "app/Widgets/AppWindows.h"

#include <QMainWindow>

namespace mirovanti {

EnginesSettingsNavigation& EnginesSettingsNavigation::shared()
{
    static EnginesSettingsNavigation navigation;
    return navigation;
}

void EnginesSettingsNavigation::setRequested(bool requested)
{
    if (!requested)
        return;
    // Listeners to changed read true on the first signal and false on the second. With no main
    // window the activation is skipped, but the pane is still shown.
    m_requested = true;
    Q_EMIT changed();
    if (QMainWindow* main = AppWindows::shared().mainWindow())
        AppWindows::activate(*main);
    SettingsPresentation::shared().show(SettingsPane::engines);
    m_requested = false;
    Q_EMIT changed();
}

} // namespace mirovanti
