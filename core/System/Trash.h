#pragma once

// The desktop's trash, as the freedesktop.org trash specification has it: an
// item moves into the files/ folder of the trash on its own volume (the home
// trash under $XDG_DATA_HOME/Trash, or $topdir/.Trash-$uid on another volume),
// beside a record in info/ of where it came from and when it was trashed.

#include "core/System/SystemError.h"

#include <QString>

namespace mirovanti {

class Trash {
public:
    // Moves the item (a link itself, not its target) into the trash and
    // answers its new path; throws SystemError with the system's reason.
    static QString moveToTrash(const QString& path);
};

} // namespace mirovanti
