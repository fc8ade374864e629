#include "Host/HostFiles.h"

#include <QThread>
#include <algorithm>

namespace mirovanti {

QThreadPool& HostFiles::waitingPool()
{
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool; // lives as long as the process, as the shared pool does
        made->setMaxThreadCount(std::max(8, QThread::idealThreadCount()));
        return made;
    }();
    return *pool;
}

QByteArray HostFiles::read(const QString& path)
{
    return m_blocking ? m_blocking->readFileBlocking(path, std::nullopt) : m_host.readFile(path).result();
}

void HostFiles::write(const QString& path, const QByteArray& data, const HostWriteMode& mode)
{
    if (m_blocking)
        m_blocking->writeFileBlocking(path, data, mode);
    else
        m_host.writeFile(path, data, mode).waitForFinished();
}

std::vector<HostFileEntry> HostFiles::list(const QString& path)
{
    return m_blocking ? m_blocking->listDirectoryBlocking(path) : m_host.listDirectory(path).result();
}

HostFileAttributes HostFiles::stat(const QString& path)
{
    return m_blocking ? m_blocking->statBlocking(path) : m_host.stat(path).result();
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
    if (m_blocking)
        m_blocking->createDirectoryBlocking(path, recursive);
    else
        m_host.createDirectory(path, recursive).waitForFinished();
}

void HostFiles::move(const QString& from, const QString& to)
{
    if (m_blocking)
        m_blocking->moveItemBlocking(from, to);
    else
        m_host.moveItem(from, to).waitForFinished();
}

void HostFiles::remove(const QString& path)
{
    if (m_blocking)
        m_blocking->removeItemBlocking(path);
    else
        m_host.removeItem(path).waitForFinished();
}

} // namespace mirovanti
