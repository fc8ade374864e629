#pragma once

#include "app/Views/Canvas/ArtboardTile.h"
#include "core/Brisenta/BrisentaArtboard.h"
#include "core/Brisenta/BrisentaCanvasLoading.h"
#include "core/Brisenta/BrisentaPlaneGeometry.h"
#include "core/Brisenta/BrisentaTheme.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QHBoxLayout;
class QTimer;
class QVariantAnimation;

namespace mirovanti {

class ArtboardTile;
class BrisentaWorkspace;
class CanvasButton;

// The pannable, zoomable plane of the canvas: a tile per artboard at its
// place, a dotted grid that moves with the plane, and in the top-left
// corner the zoom pill and the screen's controls. A drag pans; over its own
// window's canvas area, a trackpad scroll pans, a mouse wheel, a Ctrl
// scroll and a pinch zoom about the pointer (an app-wide filter, so also
// over a live page). Activating an artboard zooms to fit it. Main thread.
class BrisentaCanvas : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        std::vector<BrisentaArtboard> artboards;
        BrisentaTheme theme;
        std::optional<QString> library;
        QString designDir;
        BrisentaCanvasMode mode = BrisentaCanvasMode::hand;
        bool building = false;
        // A sheet lies over the plane.
        bool covered = false;
    };

    explicit BrisentaCanvas(BrisentaWorkspace& workspace, QWidget* parent = nullptr);
    ~BrisentaCanvas() override;

    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return m_inputs; }
    // Shown to the right of the zoom pill; the plane takes it over.
    void setControls(QWidget* controls);

    const BrisentaPlaneView& view() const { return m_view; }
    const std::optional<QString>& activeBoard() const { return m_activeBoard; }
    // Makes it the active artboard and zooms to fit it, animated.
    void activate(const BrisentaArtboard& board);
    void zoom(double factor, QPointF at);
    // Where a global position lies in the canvas, for events of its own window.
    std::optional<QPointF> canvasPoint(QObject* receiver, QPointF globalPosition) const;

    const std::vector<ArtboardTile*>& tiles() const { return m_tiles; }
    ArtboardTile* tile(const QString& id) const;
    CanvasButton* zoomOutButton() const { return m_zoomOut; }
    CanvasButton* zoomInButton() const { return m_zoomIn; }
    QString zoomText() const;

    std::function<void(const QString& id, double height)> onHeight;
    std::function<void(const QString& id, const QVariantMap& info)> onPick;
    // A page of the artboard measured `height`, taller than its shot.
    std::function<void(const BrisentaArtboard& board, double height)> onShotShort;
    // The plane has come to rest: what it shows stays where it is now.
    std::function<void()> onRest;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setView(const BrisentaPlaneView& view);
    void stopFit();
    void placeTiles();
    // Once no pan, zoom or fit is under way: notes where each frame lies.
    void noteAtRest();
    void syncTiles();
    ArtboardTile::Inputs tileInputs(const BrisentaArtboard& board) const;

    BrisentaWorkspace& m_workspace;
    Inputs m_inputs;
    BrisentaPlaneView m_view;
    // The canvas area's size once shown.
    QSizeF m_viewport;
    QPointF m_dragStart;
    std::optional<QString> m_activeBoard;
    std::vector<ArtboardTile*> m_tiles;
    bool m_filtering = false;
    bool m_centred = false;
    std::optional<QPointF> m_press;
    bool m_dragging = false;
    QVariantAnimation* m_fit = nullptr;
    // Ends the moving state a moment after the last change of the view.
    QTimer* m_settle = nullptr;
    QImage m_dot;
    QColor m_dotColour;

    QWidget* m_overlay = nullptr;
    QHBoxLayout* m_overlayRow = nullptr;
    QPointer<QWidget> m_controls;
    CanvasButton* m_zoomOut = nullptr;
    CanvasButton* m_zoomIn = nullptr;
    QLabel* m_zoomLabel = nullptr;
};

} // namespace mirovanti
