#include "core/Host/HostFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace mirovanti {

HostFiles::HostFiles(ProjectHost& host, std::optional<QString> projectRoot)
    : m_host(host)
    , m_blocking(dynamic_cast<BlockingProjectHost*>(&host))
    , m_root(std::move(projectRoot))
{
}

HostFiles::HostFiles(ProjectHost& host, const QString& projectRoot)
    : HostFiles(host, std::optional<QString>(QDir::cleanPath(projectRoot)))
{
    // Without its folder nothing would be confined.
    if (projectRoot.isEmpty())
        throw HostError::transport(QStringLiteral("No project folder was given for its files."));
}

HostFiles HostFiles::pickedByPerson(ProjectHost& host)
{
    return HostFiles(host, std::nullopt);
}

namespace {

// A file's work still running when the application object goes would run on
// into the program's exit, beside the static objects being destroyed, and a
// save would be cut off: the application's end waits for it, as it does for
// the shared pool. A server's answer cannot come any more by then, so a wait
// for one is given up after a while.
void finishWaitingWork()
{
    HostFiles::waitingPool().waitForDone(10000);
}

} // namespace

QThreadPool& HostFiles::waitingPool()
{
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool; // lives as long as the process, as the shared pool does
        made->setMaxThreadCount(std::max(8, QThread::idealThreadCount()));
        qAddPostRoutine(finishWaitingWork);
        return made;
    }();
    return *pool;
}

std::optional<QString> HostFiles::confinement(const QString& path) const
{
    if (!m_blocking || !m_root)
        return std::nullopt;
    const QString clean = QDir::cleanPath(path);
    if (!clean.startsWith(*m_root) || clean.size() <= m_root->size() || clean[m_root->size()] != QLatin1Char('/'))
        return std::nullopt;
    return m_root;
}

QByteArray HostFiles::read(const QString& path, qint64 limit)
{
    // One byte past the limit tells a file that is larger.
    const std::optional<HostByteRange> range = HostByteRange {0, limit + 1};
    QByteArray bytes;
    if (!m_blocking)
        bytes = awaitHostResult(m_host.readFile(path, range));
    else if (const std::optional<QString> root = confinement(path))
        bytes = m_blocking->readFileNoFollowBlocking(QDir::cleanPath(path), range, *root);
    else
        bytes = m_blocking->readFileBlocking(path, range);
    if (bytes.size() > limit)
        throw HostError::largerThan(path, limit);
    return bytes;
}

void HostFiles::write(const QString& path, const QByteArray& data, const HostWriteMode& mode)
{
    if (!m_blocking) {
        awaitHostResult(m_host.writeFile(path, data, mode));
        return;
    }
    const std::optional<QString> root = confinement(path);
    if (!m_root) {
        // The person's own link is written through: its target is the file they picked.
        char resolved[PATH_MAX];
        const QByteArray target = QFile::encodeName(path);
        struct stat info;
        const bool link = ::lstat(target.constData(), &info) == 0 && S_ISLNK(info.st_mode);
        m_blocking->writeFileBlocking(
            link && ::realpath(target.constData(), resolved) ? QFile::decodeName(resolved) : path, data, mode);
        return;
    }
    if (!root || mode.noFollowBelow) {
        m_blocking->writeFileBlocking(path, data, mode);
        return;
    }
    HostWriteMode confined = mode;
    confined.noFollowBelow = root;
    m_blocking->writeFileBlocking(QDir::cleanPath(path), data, confined);
}

std::vector<HostFileEntry> HostFiles::list(const QString& path)
{
    if (!m_blocking)
        return awaitHostResult(m_host.listDirectory(path));
    if (const std::optional<QString> root = confinement(path))
        return m_blocking->listDirectoryNoFollowBlocking(QDir::cleanPath(path), *root);
    return m_blocking->listDirectoryBlocking(path);
}

HostFileAttributes HostFiles::stat(const QString& path)
{
    return m_blocking ? m_blocking->statBlocking(path) : awaitHostResult(m_host.stat(path));
}

bool HostFiles::exists(const QString& path)
{
    try {
        stat(path);
        return true;
    } catch (const HostError&) {
        return false;
    }
}

void HostFiles::createDirectory(const QString& path, bool recursive)
{
    if (const std::optional<QString> root = confinement(path))
        m_blocking->createDirectoryNoFollowBlocking(QDir::cleanPath(path), *root, recursive);
    else if (m_blocking)
        m_blocking->createDirectoryBlocking(path, recursive);
    else
        awaitHostResult(m_host.createDirectory(path, recursive));
}

void HostFiles::move(const QString& from, const QString& to)
{
    const std::optional<QString> root = confinement(from);
    if (!m_blocking)
        awaitHostResult(m_host.moveItem(from, to));
    else if (root && confinement(to))
        m_blocking->moveItemNoFollowBlocking(QDir::cleanPath(from), QDir::cleanPath(to), *root);
    else
        m_blocking->moveItemBlocking(from, to);
}

void HostFiles::remove(const QString& path)
{
    if (!m_blocking)
        awaitHostResult(m_host.removeItem(path));
    else if (const std::optional<QString> root = confinement(path))
        m_blocking->removeItemNoFollowBlocking(QDir::cleanPath(path), *root);
    else
        m_blocking->removeItemBlocking(path);
}

void HostFiles::trash(const QString& path)
{
    if (!m_blocking)
        awaitHostResult(m_host.trashItem(path));
    else if (const std::optional<QString> root = confinement(path))
        m_blocking->trashItemNoFollowBlocking(QDir::cleanPath(path), *root);
    else
        m_blocking->trashItemBlocking(path);
}

} // namespace mirovanti
