/*
 * Answers from a cache whether a path is a folder, and fills that cache by checks on a small
 * thread pool. A first isDirectory or a refresh starts a check; the worker posts its answer to
 * qApp's thread, where the cache is updated and changed tells readers to ask again.
 */
#include "app/Views/Sidebar/FolderExistence.h"

#include "core/Host/LocalHost.h"

#include <QCoreApplication>
#include <QPointer>

namespace mirovanti {

FolderExistence& FolderExistence::shared()
{
    static FolderExistence instance;
    return instance;
}

FolderExistence::FolderExistence()
{
    // A few stuck mounts must not keep the others from being checked.
    m_pool.setMaxThreadCount(4);
    m_pool.setExpiryTimeout(30000);
}

FolderExistence::~FolderExistence()
{
    // A check stuck on a dead mount is not waited for.
    m_pool.clear();
}

std::optional<bool> FolderExistence::isDirectory(const QString& path)
{
    const auto known = m_known.constFind(path);
    if (known != m_known.cend())
        return *known;
    check(path);
    return std::nullopt;
}

void FolderExistence::refresh(const QStringList& paths)
{
    for (const QString& path : paths)
        check(path);
}

void FolderExistence::check(const QString& path)
{
    // A path already being checked is not queued twice: a view that asks on each redraw would
    // otherwise pile up work behind a slow mount.
    if (path.isEmpty() || m_checking.contains(path))
        return;
    m_checking.insert(path);
    QPointer<FolderExistence> self(this);
    m_pool.start([self, path] {
        const HostExistence found = LocalHost::shared().existence(path);
        const bool isFolder = found.kind == HostExistence::Kind::Exists && found.isDirectory;
        QMetaObject::invokeMethod(
            qApp,
            [self, path, isFolder] {
                if (!self)
                    return;
                self->m_checking.remove(path);
                const auto known = self->m_known.constFind(path);
                // Only a new answer is announced; the first one counts as new, since nothing is
                // known before it.
                if (known != self->m_known.cend() && *known == isFolder)
                    return;
                self->m_known.insert(path, isFolder);
                Q_EMIT self->changed();
            },
            Qt::QueuedConnection);
    });
}

} // namespace mirovanti
