/*
 * Builds the main window's sidebar and a project's session pane and returns them as plain QWidget
 * pointers, so callers need no concrete view headers; the sidebar is also given the shared
 * terminal registry and settings.
 */
#include "app/Views/MainWindowSeams.h"

#include "app/Models/AppSettings.h"
#include "app/Terminal/TerminalRegistry.h"
#include "app/Views/HarnessPaneView.h"
#include "app/Views/SidebarView.h"

namespace mirovanti::MainWindowSeams {

QWidget* makeSidebar(ProjectStore& store, std::function<void()> onToggleSidebar)
{
    return new SidebarView(store, TerminalRegistry::shared(), AppSettings::shared(), std::move(onToggleSidebar));
}

QWidget* makeSessionPane(
    ProjectStore& store, const Project& project, BrainPresentation* brainPresentation, QWidget* parent)
{
    return new HarnessPaneView(store, project, brainPresentation, parent);
}

} // namespace mirovanti::MainWindowSeams
