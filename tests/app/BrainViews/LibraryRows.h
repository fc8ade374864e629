#pragma once

#include "app/Views/Brain/BrainLibrary.h"

#include <QScrollArea>
#include <QScrollBar>

namespace mirovanti::test {

// Whether the library shows every model's tile whole in its list, and the list
// whole in the panel, with nothing left to scroll to inside the list.
inline bool libraryShowsEveryRow(const BrainLibrary& library)
{
    const QScrollArea& list = *library.list();
    if (library.tiles().empty() || list.verticalScrollBar()->maximum() > 0
        || !library.rect().contains(QRect(list.mapTo(&library, QPoint(0, 0)), list.size())))
        return false;
    for (const BrainLibraryTile* tile : library.tiles())
        if (!list.viewport()->rect().contains(QRect(tile->mapTo(list.viewport(), QPoint(0, 0)), tile->size())))
            return false;
    return true;
}

} // namespace mirovanti::test
