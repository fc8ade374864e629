#include "Views/MainWindowSeams.h"

#include "Views/MainWindowPlaceholders.h"

namespace mirovanti::MainWindowSeams {

QWidget* makeSidebar(ProjectStore& store, std::function<void()> onToggleSidebar)
{
    return new PlaceholderSidebar(store, std::move(onToggleSidebar));
}

QWidget* makeProjectDetail(ProjectStore& store, const Project& project, bool, BrainPresentation& brainPresentation)
{
    return new PlaceholderProjectDetail(store, project, brainPresentation);
}

} // namespace mirovanti::MainWindowSeams
