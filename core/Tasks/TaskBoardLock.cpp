#include "core/Tasks/TaskBoardLock.h"

#include "core/Host/HostFiles.h"
#include "core/System/SystemError.h"
#include "core/Tasks/ProjectDirectory.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>

namespace mirovanti {

namespace {

std::shared_ptr<std::mutex> inProcessBoardMutex(const QString& key)
{
    static std::mutex guard;
    static std::map<QString, std::shared_ptr<std::mutex>> mutexes;
    const std::lock_guard hold(guard);
    auto& mutex = mutexes[key];
    if (!mutex)
        mutex = std::make_shared<std::mutex>();
    return mutex;
}

} // namespace

TaskBoardLock::TaskBoardLock(HostFiles& files, const QString& tasksFolder, Need need)
{
    const QString path = ProjectDirectory::child(tasksFolder, fileName);
    // Only a host on this machine has paths that flock can reach.
    if (!dynamic_cast<BlockingProjectHost*>(&files.host())) {
        m_mutex = inProcessBoardMutex(files.host().id() + QLatin1Char('\n') + path);
        m_mutex->lock();
        return;
    }
    // A board folder linked elsewhere (a repository may carry such a link)
    // gets no lock file made there; the board's own reads refuse the link.
    if (QFileInfo(tasksFolder).isSymLink() || QFileInfo(QFileInfo(tasksFolder).path()).isSymLink()) {
        if (need == Need::ifPossible)
            return;
        throw HostError::linkInProject(tasksFolder);
    }
    // Read access is enough for flock, so a lock file another user made serves too. Opened without
    // waiting, and a FIFO or a device in its place is no lock: it would hold every writer and reader.
    m_file.reset(open(QFile::encodeName(path).constData(),
                      O_RDONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW, 0644));
    struct stat opened;
    if (m_file.valid() && (fstat(m_file.get(), &opened) < 0 || !S_ISREG(opened.st_mode))) {
        m_file.reset();
        if (need == Need::ifPossible)
            return;
        throw HostError::notRegularFile(path);
    }
    if (!m_file.valid()) {
        if (need == Need::ifPossible)
            return;
        if (errno == EACCES || errno == EPERM || errno == EROFS)
            throw HostError::permissionDenied(path);
        throw HostError::transport(QStringLiteral("%1: %2").arg(path, systemErrorText(errno)));
    }
    // The lock file lives as long as the board; git is told to pass over it.
    ProjectDirectory::ignoreRuntimeFiles(QFileInfo(tasksFolder).path(), files);
    while (flock(m_file.get(), LOCK_EX) < 0) {
        if (errno == EINTR)
            continue;
        if (need == Need::ifPossible) {
            m_file.reset();
            return;
        }
        throw HostError::transport(QStringLiteral("%1: %2").arg(path, systemErrorText(errno)));
    }
}

TaskBoardLock::~TaskBoardLock()
{
    // Closing the descriptor releases the flock.
    if (m_mutex)
        m_mutex->unlock();
}

} // namespace mirovanti
