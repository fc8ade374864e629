#include "Views/MainWindowSeams.h"

#include "Models/AppSettings.h"
#include "Terminal/TerminalRegistry.h"
#include "Views/HarnessPaneView.h"
#include "Views/SidebarView.h"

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
