#pragma once

#include "core/System/FileWatch.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <memory>

namespace mirovanti {

// The artboards of one design folder as relative paths ("artboards/x.tsx"),
// in file-manager order, kept current by a watch of the "artboards" folder,
// or of the root while that folder is missing; it notes when the root itself
// goes, and when it comes back. A burst of folder events gives
// one listing 0.15 s after its last event. Main thread; `changed` is emitted
// only when the list differs.
class DesignArtboardList : public QObject {
    Q_OBJECT
public:
    explicit DesignArtboardList(const QString& root, QObject* parent = nullptr);
    ~DesignArtboardList() override;

    const QStringList& artboards() const { return m_artboards; }
    const QString& root() const { return m_root; }
    // The root was moved or deleted.
    bool folderGone() const { return m_gone; }
    // The folder the watch was made for; empty when not watching.
    const QString& watched() const { return m_watched; }
    // Lists the folder again now, as after writing an artboard oneself.
    void refresh();

Q_SIGNALS:
    void changed();

private:
    // Moves the watch to the folder it belongs on; answers whether it moved.
    bool watch();
    void stopWatching();
    // A watch of the path whose wanted changes list the folder again.
    std::unique_ptr<FileWatch> follow(const QString& path, FileWatch::Changes wanted);
    void folderChanged();

    QString m_root;
    QStringList m_artboards;
    bool m_gone;
    std::unique_ptr<FileWatch> m_source;
    std::unique_ptr<FileWatch> m_rootWatch;
    QString m_watched;
    QTimer m_pending;
};

} // namespace mirovanti
