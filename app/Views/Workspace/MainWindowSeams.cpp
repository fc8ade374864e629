/*
 * Builds the concrete sidebar and session pane but returns them as plain widgets, so callers need
 * not include their headers.
 */
#include "app/Views/Workspace/MainWindowSeams.h"

#include "app/Models/AppSettings.h"
#include "app/Terminal/TerminalRegistry.h"
#include "app/Views/SessionPane/HarnessPaneView.h"
#include "app/Views/Sidebar/SidebarView.h"

namespace mirovanti::MainWindowSeams {

QWidget* makeSidebar(ProjectStore& store, std::function<void()> onToggleSidebar)
{
    // No parent is passed here, unlike for the session pane, so the caller has to place and own
    // the sidebar.
    return new SidebarView(store, TerminalRegistry::shared(), AppSettings::shared(), std::move(onToggleSidebar));
}

QWidget* makeSessionPane(
    ProjectStore& store, const Project& project, BrainPresentation* brainPresentation, QWidget* parent)
{
    return new HarnessPaneView(store, project, brainPresentation, parent);
}

} // namespace mirovanti::MainWindowSeams
