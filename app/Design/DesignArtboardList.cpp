#include "app/Design/DesignArtboardList.h"

#include "core/Design/DesignArtboards.h"
#include "core/System/FileWatch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace mirovanti {

DesignArtboardList::DesignArtboardList(const QString& root, QObject* parent)
    : QObject(parent)
    , m_root(root)
    , m_artboards(DesignArtboards::list(root))
{
    m_pending.setSingleShot(true);
    m_pending.setInterval(150);
    connect(&m_pending, &QTimer::timeout, this, [this] {
        refresh();
        // A file written while the watch moved is seen all the same.
        if (watch())
            refresh();
    });
    watch();
}

DesignArtboardList::~DesignArtboardList() { stopWatching(); }

void DesignArtboardList::refresh()
{
    QStringList now = DesignArtboards::list(m_root);
    if (now == m_artboards)
        return;
    m_artboards = std::move(now);
    Q_EMIT changed();
}

bool DesignArtboardList::watch()
{
    const QString folder = QDir::cleanPath(m_root + u'/' + DesignArtboards::folder);
    const QString target = QFileInfo(folder).isDir() ? folder : QDir::cleanPath(m_root);
    if (m_watched == target)
        return false;
    stopWatching();
    m_watched = target;
    try {
        // The handler runs on the watch's thread; the list is touched on this one.
        m_source = std::make_unique<FileWatch>(target, [self = QPointer(this)](FileWatch::Changes changes) {
            if (changes == FileWatch::Changes(FileWatch::Attrib))
                return;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self] {
                    if (self)
                        self->folderChanged();
                },
                Qt::QueuedConnection);
        });
    } catch (const std::exception&) {
        // Listed, but not followed; the same folder is not tried again.
    }
    return true;
}

void DesignArtboardList::stopWatching()
{
    m_pending.stop();
    m_source.reset();
    m_watched.clear();
}

void DesignArtboardList::folderChanged() { m_pending.start(); }

} // namespace mirovanti
