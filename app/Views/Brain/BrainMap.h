#pragma once

#include "app/Brain/BrainMapLayout.h"

#include <QPainterPath>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QVariantAnimation;

namespace mirovanti {

class BrainModel;
class BrainPicture;
class BrainRegionCallout;
class BrainResources;
class BrainWindowActivity;

// The brain picture with a callout card per kind, joined to its region by a
// leader line and an anchor dot. The pointer over a region, its leader or its
// card lights that kind; a click assigns the selected model to it or, on
// empty space, closes the window; a role dragged from the library is dropped
// on a region. Its animations run only while its window is active.
class BrainMap : public QWidget {
    Q_OBJECT
public:
    BrainMap(BrainModel& model, std::function<void()> dismiss,
             std::shared_ptr<const BrainResources> resources, QWidget* parent = nullptr);
    ~BrainMap() override;

    BrainMapLayout layout() const { return BrainMapLayout {QSizeF(size())}; }
    // The kind at a view point: leader lines first, in display order, then
    // the region polygons; none for empty space or a point that is not finite.
    std::optional<ThreadKind> target(QPointF point) const;
    QColor regionColor(ThreadKind kind) const;
    // The leader's look for the hovered kind: opacity and line width.
    std::pair<qreal, qreal> leaderStyle(ThreadKind kind) const;
    // What is drawn now: the look and the dot's light, on their way there
    // over 0.2 s after the hovered kind changes.
    std::pair<qreal, qreal> presentedLeaderStyle(ThreadKind kind) const;
    qreal presentedDotLight(ThreadKind kind) const;

    BrainPicture* picture() const { return m_picture; }
    BrainRegionCallout* card(ThreadKind kind) const { return m_cards.at(kind); }
    BrainWindowActivity* activity() const { return m_activity; }
    void setReduceMotion(bool reduce);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    class Lines;

    void follow();
    void hover(std::optional<ThreadKind> kind);
    void paintLines(QPainter& painter) const;

    BrainModel& m_model;
    std::function<void()> m_dismiss;
    std::shared_ptr<const BrainResources> m_resources;
    BrainPicture* m_picture;
    Lines* m_lines;
    std::map<ThreadKind, BrainRegionCallout*> m_cards;
    BrainWindowActivity* m_activity;
    std::map<ThreadKind, QPainterPath> m_leaders;
    std::map<ThreadKind, QPainterPath> m_leaderOutlines; // what a pointer on a leader hits
    bool m_pressed = false;
    bool m_reduceMotion;
    std::optional<ThreadKind> m_shownHovered;
    struct Look {
        qreal opacity, width, light;
    };
    std::map<ThreadKind, Look> m_from; // where the hover fade started
    QVariantAnimation* m_fade;
    qreal m_fadeValue = 1;
};

} // namespace mirovanti
