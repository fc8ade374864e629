#include "Views/MainWindowSeams.h"

#include "Views/MainWindowPlaceholders.h"

namespace mirovanti::MainWindowSeams {

QWidget* makeSidebar(ProjectStore& store, std::function<void()> onToggleSidebar)
{
    return new PlaceholderSidebar(store, std::move(onToggleSidebar));
}

QWidget* makeSessionPane(
    ProjectStore& store, const Project& project, BrainPresentation* brainPresentation, QWidget* parent)
{
    return new PlaceholderSessionPane(store, project, brainPresentation, parent);
}

} // namespace mirovanti::MainWindowSeams
