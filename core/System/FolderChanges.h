#pragma once

// The changes to one folder's entries, read when asked for rather than called
// back. Each call reads what the kernel has queued on the asking thread, so a
// change that any process finished before the call is in its answer; a
// FileWatch handler runs later, on its own thread, and cannot promise that.
// The watches share one inotify instance of their own, read only by callers.
// Only folders on local file systems are watched: there every change to them
// passes through this machine's kernel.

#include <QByteArray>
#include <QString>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace mirovanti {

class FolderChanges {
public:
    enum class Kind : quint8 { created, deleted, movedIn, movedOut, written, attributes };
    struct Change {
        QString name;
        Kind kind;
        bool operator==(const Change& other) const = default;
    };

    // Starts watching the folder at the path (symbolic links followed);
    // throws SystemError when it cannot, or when the folder is not on a local
    // file system.
    explicit FolderChanges(const QString& folder);
    ~FolderChanges();
    FolderChanges(const FolderChanges&) = delete;
    FolderChanges& operator=(const FolderChanges&) = delete;

    // The changes since the watch started or since the previous call, in
    // order. None when that cannot be told: changes were lost (the kernel's
    // queue overflowed), or the folder was deleted or moved, or the path now
    // names another folder. After none the watch tells nothing more: make a
    // new one.
    std::optional<std::vector<Change>> take();

private:
    friend class FolderChangesQueue;

    QByteArray m_path;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    int m_descriptor = -1;
    // Filled by whichever caller reads the queue; guarded by the queue's lock.
    std::vector<Change> m_pending;
    bool m_lost = false;
};

} // namespace mirovanti
