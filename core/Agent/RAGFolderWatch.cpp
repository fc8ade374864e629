#include "core/Agent/RAGFolderWatch.h"

#include <QSet>
#include <cerrno>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace mirovanti {

namespace {

// Every change to a folder's entries or to a file in it, and the folder itself going.
constexpr uint32_t folderWatchEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM
    | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// File systems whose every change is made on this computer, so it is seen
// as an event: not network or user-space ones.
bool folderWatchIsLocal(const QByteArray& folder)
{
    struct statfs info { };
    if (::statfs(folder.constData(), &info) < 0)
        return false;
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53: // ext2, ext3, ext4
    case 0x58465342: // xfs
    case 0x9123683E: // btrfs
    case 0x01021994: // tmpfs
    case 0x794C7630: // overlayfs
    case 0x2FC12FC1: // zfs
    case 0xF2F52010: // f2fs
        return true;
    default:
        return false;
    }
}

bool folderWatchIdentity(const QString& path, dev_t& device, ino_t& inode)
{
    struct stat info { };
    if (::stat(path.toLocal8Bit().constData(), &info) < 0)
        return false;
    device = info.st_dev;
    inode = info.st_ino;
    return true;
}

} // namespace

RAGFolderWatch::RAGFolderWatch(const QString& root)
    : m_root(root)
{
}

RAGFolderWatch::~RAGFolderWatch()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool RAGFolderWatch::drain()
{
    if (m_fd < 0)
        return true;
    bool any = false;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t count = ::read(m_fd, buffer, sizeof buffer);
        if (count > 0) {
            any = true;
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        // EAGAIN: nothing more waits. Anything else: the events are lost.
        return any || !(count < 0 && errno == EAGAIN);
    }
}

bool RAGFolderWatch::unchangedSince(const std::vector<IndexedFile>& files)
{
    if (drain())
        m_trusted = false;
    if (!m_trusted || files != m_files)
        return false;
    // The root's path may name another folder now, with no event on the old one.
    dev_t device = 0;
    ino_t inode = 0;
    return folderWatchIdentity(m_root, device, inode) && device == m_rootDevice && inode == m_rootInode;
}

bool RAGFolderWatch::watch(const QString& folder)
{
    const QByteArray encoded = folder.toLocal8Bit();
    return folderWatchIsLocal(encoded) && ::inotify_add_watch(m_fd, encoded.constData(), folderWatchEvents) >= 0;
}

void RAGFolderWatch::arm(const std::vector<IndexedFile>& files)
{
    // Afresh each time, so folders gone since hold no watch.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    m_files = files;
    m_trusted = false;
    m_watchable = m_fd >= 0 && folderWatchIdentity(m_root, m_rootDevice, m_rootInode) && watch(m_root);
    const QString prefix = m_root.endsWith(QLatin1Char('/')) ? m_root : m_root + QLatin1Char('/');
    QSet<QString> watched;
    for (const IndexedFile& file : files) {
        if (!m_watchable)
            return;
        if (!file.path.startsWith(prefix)) {
            m_watchable = false;
            return;
        }
        // Each folder between the root and the file, the nearest first, until one already watched.
        for (qsizetype slash = file.path.lastIndexOf(QLatin1Char('/')); slash >= prefix.size();
             slash = file.path.lastIndexOf(QLatin1Char('/'), slash - 1)) {
            const QString folder = file.path.left(slash);
            if (watched.contains(folder))
                break;
            watched.insert(folder);
            if (!watch(folder)) {
                m_watchable = false;
                return;
            }
        }
    }
}

} // namespace mirovanti
