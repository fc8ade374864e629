#pragma once

#include "core/Design/DesignDevice.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>

namespace mirovanti {

class DesignLivePreview;
class FileWatch;

// The artboard names of a design folder: the ".tsx" files of its
// "artboards" folder without their extension, sorted, kept current by a
// watch of that folder. Main thread; a new list emits `changed`.
class DesignArtboardList : public QObject {
    Q_OBJECT
public:
    explicit DesignArtboardList(const QString& root, QObject* parent = nullptr);
    ~DesignArtboardList() override;

    const QStringList& artboards() const { return m_artboards; }
    static QStringList list(const QString& root);

Q_SIGNALS:
    void changed();

private:
    void reread();

    QString m_root;
    QStringList m_artboards;
    std::unique_ptr<FileWatch> m_watch;
};

// One design folder's preview: the live preview pane over its artboards,
// first on the device the design is made for, one of them selected and
// reduced motion off while the preview exists.
class HarnessDesignPreview : public QWidget {
    Q_OBJECT
public:
    HarnessDesignPreview(const QString& root, DesignDevice device, QWidget* parent = nullptr);

    const QString& root() const { return m_root; }
    DesignArtboardList& list() const { return *m_list; }
    const std::optional<QString>& artboard() const { return m_artboard; }
    bool reducedMotion() const { return m_reducedMotion; }
    DesignLivePreview* live() const { return m_live; }

private:
    void noteArtboards() const;

    QString m_root;
    DesignArtboardList* m_list;
    std::optional<QString> m_artboard;
    bool m_reducedMotion = false;
    DesignLivePreview* m_live;
};

} // namespace mirovanti
