#pragma once

#include "core/Design/DesignDevice.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>

namespace mirovanti {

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

// One design folder's preview: its artboards on the device the design is
// made for, one of them selected.
class HarnessDesignPreview : public QWidget {
    Q_OBJECT
public:
    HarnessDesignPreview(const QString& root, DesignDevice device, QWidget* parent = nullptr);

    const QString& root() const { return m_root; }
    DesignArtboardList& list() const { return *m_list; }
    const std::optional<QString>& artboard() const { return m_artboard; }
    // Where each artboard's card is drawn.
    QList<QRectF> cardRects() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QSizeF cardSize() const;

    QString m_root;
    DesignDevice m_device;
    DesignArtboardList* m_list;
    std::optional<QString> m_artboard;
};

} // namespace mirovanti
