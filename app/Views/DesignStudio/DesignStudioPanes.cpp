/*
 * Gives the design section factories for its three widgets: the projects list, the studio of an
 * opened design and the new-design sheet. Each factory takes the workspace from the section it is
 * handed and adds the shared defaults. The studio's close request leads back through the section's
 * goBack.
 */
#include "app/Views/DesignStudio/DesignStudioPanes.h"

#include "app/Design/DesignShots.h"
#include "app/Views/DesignStudio/DesignNewProjectSheet.h"
#include "app/Views/DesignStudio/DesignProjectsView.h"
#include "app/Views/DesignStudio/DesignStudioView.h"

namespace mirovanti {

DesignSectionView::Panes designStudioPanes(Defaults& defaults, std::function<QStringList()> protectedFolders)
{
    // The factories keep this address, so the Defaults object must outlive the panes returned
    // here.
    Defaults* store = &defaults;
    return {[store, protectedFolders](DesignSectionView& section) -> QWidget* {
                DesignSectionView* shown = &section;
                return new DesignProjectsView(section.workspace(), section.navigation(), DesignShots::shared(), *store,
                                              {[shown] { shown->showNewProjectSheet(); }, section.migration(),
                                               section.onOpenLegacy(), section.allowsLegacyDeletion(), protectedFolders});
            },
            [store](DesignSectionView& section) -> QWidget* {
                auto* studio = new DesignStudioView(section.workspace(), *store);
                QObject::connect(studio, &DesignStudioView::closeRequested, &section, &DesignSectionView::goBack);
                return studio;
            },
            [store](DesignSectionView& section, std::function<void(const QUuid&)> onCreate) -> QDialog* {
                // The sheet reports a whole project, while the section wants only its id, so this
                // callback stands between them.
                return new DesignNewProjectSheet(
                    section.workspace(), [onCreate](const DesignProject& project) { onCreate(project.id); }, *store,
                    &section);
            },
            protectedFolders};
}

} // namespace mirovanti
