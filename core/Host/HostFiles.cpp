#include "core/Host/HostFiles.h"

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
    return m_blocking ? m_blocking->readFileBlocking(path, std::nullopt) : awaitHostResult(m_host.readFile(path));
}

void HostFiles::write(const QString& path, const QByteArray& data, const HostWriteMode& mode)
{
    if (m_blocking)
        m_blocking->writeFileBlocking(path, data, mode);
    else
        awaitHostResult(m_host.writeFile(path, data, mode));
}

std::vector<HostFileEntry> HostFiles::list(const QString& path)
{
    return m_blocking ? m_blocking->listDirectoryBlocking(path) : awaitHostResult(m_host.listDirectory(path));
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
    if (m_blocking)
        m_blocking->createDirectoryBlocking(path, recursive);
    else
        awaitHostResult(m_host.createDirectory(path, recursive));
}

void HostFiles::move(const QString& from, const QString& to)
{
    if (m_blocking)
        m_blocking->moveItemBlocking(from, to);
    else
        awaitHostResult(m_host.moveItem(from, to));
}

void HostFiles::remove(const QString& path)
{
    if (m_blocking)
        m_blocking->removeItemBlocking(path);
    else
        awaitHostResult(m_host.removeItem(path));
}

void HostFiles::trash(const QString& path)
{
    if (m_blocking)
        m_blocking->trashItemBlocking(path);
    else
        awaitHostResult(m_host.trashItem(path));
}

} // namespace mirovanti
