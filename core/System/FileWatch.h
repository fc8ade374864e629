#pragma once

// A watch of one file or folder on the program's single inotify instance. Like
// a vnode watch it follows the item it was opened on, not the path: after the
// item is deleted or moved away the watch reports that and then stays silent.
// The kernel's events are sorted into these kinds:
//   Write   the file was written; for a folder, an entry was added, removed or renamed in it
//   Delete  the item was deleted
//   Rename  the item was moved or renamed
//   Attrib  its attributes changed (mode, owner, times, link count)
//   Link    a folder was added to or removed from the watched folder
// inotify cannot tell a write that extends a file from any other write: both
// are Write. The handler runs on the one dispatcher thread ("file-watch").

#include "core/System/SystemError.h"

#include <QFlags>
#include <QString>
#include <functional>

namespace mirovanti {

class FileWatch {
public:
    enum Change : quint8 { Write = 1, Delete = 2, Rename = 4, Attrib = 8, Link = 16 };
    Q_DECLARE_FLAGS(Changes, Change)
    using Handler = std::function<void(Changes)>;

    // Starts watching the item at the path (symbolic links followed); throws
    // SystemError with the system's reason when it cannot.
    FileWatch(const QString& path, Handler handler);
    // When it returns the handler is not running and never runs again.
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

private:
    int m_descriptor;
    quint64 m_id;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(FileWatch::Changes)

} // namespace mirovanti
