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
    , m_gone(!QFileInfo(root).isDir())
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

DesignArtboardList::~DesignArtboardList()
{
    stopWatching();
    m_rootWatch.reset();
}

void DesignArtboardList::refresh()
{
    QStringList now = DesignArtboards::list(m_root);
    const bool gone = !QFileInfo(m_root).isDir();
    if (now == m_artboards && gone == m_gone)
        return;
    m_artboards = std::move(now);
    m_gone = gone;
    Q_EMIT changed();
}

std::unique_ptr<FileWatch> DesignArtboardList::follow(const QString& path, FileWatch::Changes wanted)
{
    // The handler runs on the watch's thread; the list is touched on this one.
    return std::make_unique<FileWatch>(path, [self = QPointer(this), wanted](FileWatch::Changes changes) {
        if (!(changes & wanted))
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self] {
                if (self)
                    self->folderChanged();
            },
            Qt::QueuedConnection);
    });
}

bool DesignArtboardList::watch()
{
    const QString root = QDir::cleanPath(m_root);
    const QString folder = QDir::cleanPath(m_root + u'/' + DesignArtboards::folder);
    // A root that went is awaited in the nearest folder still there, which hears it come back.
    QString target = QFileInfo(folder).isDir() ? folder : root;
    while (!QFileInfo(target).isDir() && QFileInfo(target).dir().path() != target)
        target = QFileInfo(target).dir().path();
    if (m_watched == target)
        return false;
    stopWatching();
    m_watched = target;
    try {
        m_source = follow(target, ~FileWatch::Changes(FileWatch::Attrib));
    } catch (const std::exception&) {
        // Listed, but not followed; the same folder is not tried again.
    }
    if (target.startsWith(root)) {
        try {
            // The artboards folder's watch never hears the root moved away.
            m_rootWatch = follow(root, FileWatch::Changes(FileWatch::Delete) | FileWatch::Rename);
        } catch (const std::exception&) {
        }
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
