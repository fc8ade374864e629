#include "core/System/FolderChanges.h"

#include "core/System/SystemError.h"

#include <QFile>
#include <cerrno>
#include <linux/magic.h>
#include <map>
#include <mutex>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <utility>

namespace mirovanti {

namespace {

// An entry's coming and going, its writes and attributes, and the folder's own end.
constexpr uint32_t folderChangesMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY
    | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// More than this many changes waiting for one watch count as lost.
constexpr std::size_t folderChangesLimit = 4096;

// File systems whose every change goes through this kernel (no network file
// system, where another machine's writes raise no event here).
bool isLocalFileSystem(const struct statfs& info)
{
    constexpr unsigned long zfsMagic = 0x2fc12fc1;
    switch (static_cast<unsigned long>(info.f_type)) {
    case EXT4_SUPER_MAGIC: // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
    case zfsMagic:
        return true;
    default:
        return false;
    }
}

std::optional<FolderChanges::Kind> entryKind(uint32_t mask)
{
    if (mask & IN_CREATE)
        return FolderChanges::Kind::created;
    if (mask & IN_DELETE)
        return FolderChanges::Kind::deleted;
    if (mask & IN_MOVED_TO)
        return FolderChanges::Kind::movedIn;
    if (mask & IN_MOVED_FROM)
        return FolderChanges::Kind::movedOut;
    if (mask & (IN_MODIFY | IN_CLOSE_WRITE))
        return FolderChanges::Kind::written;
    if (mask & IN_ATTRIB)
        return FolderChanges::Kind::attributes;
    return std::nullopt;
}

} // namespace

// The one inotify instance of every FolderChanges, read by whoever asks.
class FolderChangesQueue {
public:
    // Never destroyed: watches held by objects made before it (a cache's
    // folders) are removed while the process's static objects go at exit.
    static FolderChangesQueue& shared()
    {
        static auto* queue = new FolderChangesQueue;
        return *queue;
    }

    std::mutex lock;

    int add(FolderChanges& watch, const QByteArray& path)
    {
        if (m_fd < 0)
            throw SystemError(systemErrorText(m_initError), m_initError);
        // The same folder watched twice shares one descriptor.
        const int descriptor = inotify_add_watch(m_fd, path.constData(), folderChangesMask);
        if (descriptor < 0)
            throw SystemError(systemErrorText(errno), errno);
        m_watches[descriptor].push_back(&watch);
        return descriptor;
    }

    void remove(FolderChanges& watch)
    {
        const auto found = m_watches.find(watch.m_descriptor);
        if (found == m_watches.end())
            return;
        std::erase(found->second, &watch);
        if (found->second.empty()) {
            inotify_rm_watch(m_fd, found->first);
            m_watches.erase(found);
        }
    }

    // Sorts everything queued so far into the watches' pending changes.
    void drain()
    {
        alignas(inotify_event) char buffer[16 * 1024];
        for (;;) {
            const ssize_t length = read(m_fd, buffer, sizeof buffer);
            if (length < 0 && errno == EINTR)
                continue;
            if (length <= 0)
                return;
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                offset += ssize_t(sizeof(inotify_event) + event->len);
                sort(*event);
            }
        }
    }

private:
    FolderChangesQueue()
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
        , m_initError(errno)
    {
    }

    void sort(const inotify_event& event)
    {
        if (event.mask & IN_Q_OVERFLOW) {
            for (auto& [descriptor, watches] : m_watches)
                for (FolderChanges* watch : watches)
                    watch->m_lost = true;
            return;
        }
        const auto found = m_watches.find(event.wd);
        if (found == m_watches.end())
            return;
        const bool ended = event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT);
        const auto kind = event.len > 0 ? entryKind(event.mask) : std::nullopt;
        for (FolderChanges* watch : found->second) {
            if (ended || watch->m_pending.size() >= folderChangesLimit)
                watch->m_lost = true;
            else if (kind)
                watch->m_pending.push_back({QFile::decodeName(event.name), *kind});
        }
        // The kernel dropped the descriptor: it may be handed out again.
        if (event.mask & IN_IGNORED) {
            for (FolderChanges* watch : found->second)
                watch->m_descriptor = -1;
            m_watches.erase(found);
        }
    }

    const int m_fd;
    const int m_initError;
    std::map<int, std::vector<FolderChanges*>> m_watches;
};

namespace {

struct stat folderIdentity(const QByteArray& path)
{
    struct stat info {};
    if (::stat(path.constData(), &info) < 0)
        throw SystemError(systemErrorText(errno), errno);
    return info;
}

} // namespace

FolderChanges::FolderChanges(const QString& folder)
    : m_path(QFile::encodeName(folder))
{
    const QByteArray& path = m_path;
    struct statfs system {};
    if (::statfs(path.constData(), &system) < 0)
        throw SystemError(systemErrorText(errno), errno);
    if (!isLocalFileSystem(system))
        throw SystemError(QStringLiteral("%1 is not on a local file system.").arg(folder), EOPNOTSUPP);
    const struct stat before = folderIdentity(path);
    auto& queue = FolderChangesQueue::shared();
    const std::lock_guard guard(queue.lock);
    m_descriptor = queue.add(*this, path);
    // The path must have named the same folder while the watch was added. No
    // throwing from here: the queue already holds this watch.
    m_device = before.st_dev;
    m_inode = before.st_ino;
    struct stat after {};
    m_lost = ::stat(path.constData(), &after) < 0 || after.st_dev != m_device || after.st_ino != m_inode;
}

FolderChanges::~FolderChanges()
{
    auto& queue = FolderChangesQueue::shared();
    const std::lock_guard guard(queue.lock);
    queue.remove(*this);
}

std::optional<std::vector<FolderChanges::Change>> FolderChanges::take()
{
    auto& queue = FolderChangesQueue::shared();
    const std::lock_guard guard(queue.lock);
    queue.drain();
    if (!m_lost) {
        struct stat info {};
        m_lost = ::stat(m_path.constData(), &info) < 0 || info.st_dev != m_device
            || info.st_ino != m_inode;
    }
    if (m_lost)
        return std::nullopt;
    return std::exchange(m_pending, {});
}

} // namespace mirovanti
