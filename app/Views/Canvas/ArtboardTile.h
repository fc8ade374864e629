#pragma once

#include "core/Brisenta/BrisentaArtboard.h"
#include "core/Brisenta/BrisentaCanvasLoading.h"
#include "core/Brisenta/BrisentaTheme.h"
#include "core/Foundation/NewestAnswer.h"

#include <QColor>
#include <QImage>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace mirovanti {

class BrisentaArtboardView;
class BrisentaWorkspace;

// One artboard on the canvas plane: its title row and, in a rounded frame,
// its last shot as a still image, or its live page when it is the active
// tile in the interact or inspect mode or has no shot yet. While a sheet
// covers the plane a live page shows as its still picture, as the dim over
// it would not reach the web view. The plane places
// and scales it; it draws itself in artboard points times the plane's scale.
// The shot is loaded again only when the code, the width or the workspace's
// shot revision changes. Main thread.
class ArtboardTile : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        BrisentaArtboard board;
        BrisentaTheme theme;
        std::optional<QString> library;
        QString designDir;
        BrisentaCanvasMode mode = BrisentaCanvasMode::hand;
        bool building = false;
        bool isActive = false;
        bool covered = false;
    };

    struct Callbacks {
        // Asks the plane to activate this artboard.
        std::function<void()> onActivate;
        // The height the artboard needs.
        std::function<void(double height)> onHeight;
        std::function<void(const QVariantMap& info)> onPick;
        // A page of the artboard measured `height`, taller than its shot: the
        // shot was taken before the page had grown. Asked once per height.
        std::function<void(double height)> onShotShort;
    };

    // Loads the shot at once, reporting its height.
    ArtboardTile(BrisentaWorkspace& workspace, Inputs inputs, Callbacks callbacks, QWidget* parent = nullptr);
    ~ArtboardTile() override;

    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return m_inputs; }
    // Plane points to view points, and where in the widget the tile's corner
    // lies (below a pixel, so tiles stay put to the fraction).
    void setPlacement(double scale, QPointF corner);
    // While the plane moves the shot is sampled fast; at rest, smoothly.
    void setMoving(bool moving);
    bool isMoving() const { return m_moving; }
    // The tile's size in plane points: the title row, its gap and the frame.
    static QSizeF planeSize(const BrisentaArtboard& board);

    bool isLive() const;
    // The artboard's rounded frame, under the title row, in the tile's coordinates.
    QRectF frameArea() const;
    bool hasSnapshot() const { return !m_snapshot.isNull(); }
    // The stored shot is being read; till then neither a shot nor a page shows.
    bool isReadingSnapshot() const { return m_snapshotPending; }
    double capturedHeight() const { return m_capturedHeight; }
    // The live page, while there is one.
    BrisentaArtboardView* liveView() const { return m_live; }

    // A single click on the tile, handed on by the plane.
    void tap();
    // A height the live page measured.
    void heightReported(double height);

    // The frame's background: the theme's surface, else white.
    static QColor surfaceColor(const QString& surface);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void loadSnapshot();
    void showSnapshot(std::vector<QImage> halves);
    void clearSnapshot();
    // Asks for a new shot when the page measured more than the shot holds.
    void checkShotAgainstPage();
    // Makes, updates or drops the live page by the rule.
    void updateLiveView();
    void placeLiveView();
    // The smallest of the shot and its halved copies still at least `pixels` wide.
    const QImage& snapshotFor(double pixels) const;
    QString snapshotKey() const;

    BrisentaWorkspace& m_workspace;
    Inputs m_inputs;
    Callbacks m_callbacks;
    double m_scale = 1;
    QPointF m_corner;
    bool m_moving = false;
    QImage m_snapshot;
    std::vector<QImage> m_halves;
    // The live page as it looked when a sheet came over it, for a tile without a shot.
    QImage m_coveredPage;
    double m_capturedHeight = 0;
    // The latest height a page of this code and width measured, and the
    // tallest for which a new shot was asked; 0 for none.
    double m_pageHeight = 0;
    double m_retakeAsked = 0;
    QString m_loadedKey;
    NewestAnswer m_snapshotReads;
    bool m_snapshotPending = false;
    bool m_wasLive = false;
    BrisentaArtboardView* m_live = nullptr;
};

} // namespace mirovanti
