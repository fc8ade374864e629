#pragma once

#include "core/Design/DesignTeam.h"

#include <QFutureWatcher>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <vector>

namespace mirovanti {

// Stored image paths of a design, always taken through the design's
// confined file access.
class DesignTeamRunner;

namespace DesignTeamFiles {
// The jobs the runner holds for the root, in its order; empty when none.
std::vector<DesignJob> jobsOf(const DesignTeamRunner& runner, const QString& root);
// The design's assets, newest first; equal times keep their recorded order.
std::vector<DesignAsset> newestAssets(const QString& root);
// The file a stored path names under the root; none when the design's file
// access refuses it.
std::optional<QString> resolved(const QString& root, const QString& path);
// Puts the drag form on the clipboard as plain text.
void copyPath(const QString& path);
// One file manager window with every file the root allows selected.
void reveal(const QString& root, const QStringList& paths);
} // namespace DesignTeamFiles

// One image of a design, letterboxed in the widget, read through the
// design's file access and decoded at display size off the GUI thread when
// first painted; the "photo" symbol stands for a missing, refused or
// undecodable file. Dragging it offers the drag form of the path, unless
// the path is refused.
class DesignTeamImage : public QWidget {
    Q_OBJECT
public:
    DesignTeamImage(const QString& root, const QString& path, int placeholderSide, QWidget* parent = nullptr);

    const QString& path() const { return m_path; }
    bool isRefused() const { return !m_file.has_value(); }
    bool hasImage() const { return !m_image.isNull(); }
    // False while a decode is under way.
    bool isSettled() const { return !m_watcher; }
    void setDraggable(bool draggable) { m_draggable = draggable; }

Q_SIGNALS:
    void clicked();
    void settled();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void decode(QSize side);

    QString m_root;
    QString m_path;
    std::optional<QString> m_file;
    int m_placeholderSide;
    QImage m_image;
    QSize m_decodedFor;
    QFutureWatcher<QImage>* m_watcher = nullptr;
    bool m_draggable = true;
    std::optional<QPoint> m_pressAt;
};

} // namespace mirovanti
