#include "app/Design/DesignShareWatcher.h"

#include "core/System/FileWatch.h"

#include <QDir>
#include <QFileInfo>

namespace mirovanti {

DesignShareWatcher::DesignShareWatcher(QString root, std::function<void()> onChange, QObject* parent)
    : QObject(parent)
    , m_root(QDir::cleanPath(QFileInfo(root).absoluteFilePath()))
    , m_onChange(std::move(onChange))
{
    watch();
}

DesignShareWatcher::~DesignShareWatcher()
{
    stop();
}

void DesignShareWatcher::stop()
{
    m_sources.clear(); // each watch's handler has ended when it is gone
    m_watched.clear();
}

void DesignShareWatcher::watch()
{
    QStringList kept;
    for (const QString& path : {m_root, m_root + QStringLiteral("/artboards"), m_root + QStringLiteral("/assets"),
                                m_root + QStringLiteral("/fonts")})
        if (QFileInfo(path).isDir())
            kept << path;
    if (kept == m_watched)
        return;
    stop();
    m_watched = kept;
    for (const QString& path : kept) {
        try {
            // The handler never outlives its watch, which this object owns; an
            // event queued for a watcher since deleted is dropped with it.
            m_sources.push_back(std::make_unique<FileWatch>(path, [this](FileWatch::Changes changes) {
                if (!(changes & (FileWatch::Write | FileWatch::Rename | FileWatch::Delete | FileWatch::Link)))
                    return;
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        watch();
                        m_onChange();
                    },
                    Qt::QueuedConnection);
            }));
        } catch (const SystemError&) {
            // A folder that cannot be opened is not watched; it stays listed.
        }
    }
}

} // namespace mirovanti
