#pragma once

#include "app/Views/DesignStudio/DesignSectionView.h"

#include <QStringList>
#include <functional>

namespace mirovanti {

class Defaults;

// The design section's panes of the design studio: the projects list with
// its cards, the studio of an opened design and the new-design sheet.
// `protectedFolders` are the registered projects' folders on the designs'
// machine, which the actions never move to the Trash.
DesignSectionView::Panes designStudioPanes(Defaults& defaults, std::function<QStringList()> protectedFolders);

} // namespace mirovanti
