/*
 * Shows artboards as tiles on a plane and turns wheel, pinch, drag and button input into changes
 * of one view, a scale and an offset. A plane point p lies at offset + scale * p in the widget,
 * and the tiles and the dotted grid are both placed from that view. Changes go through setView(),
 * which marks the tiles as moving, restarts a short timer and places them anew. Once the timer has
 * run out and no fit is animating, noteAtRest() reports the positions and calls onRest.
 * setInputs() matches tiles to artboards by id.
 */
#include "app/Views/Canvas/BrisentaCanvas.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Style/AppFonts.h"
#include "app/Style/AppPalette.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/Canvas/CanvasButton.h"

#include <QApplication>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <QWindow>
#include <cmath>

namespace mirovanti {

namespace G = BrisentaPlaneGeometry;

namespace {

// In widget pixels, from the press. A move by (6, 8) has length 10 and starts a pan; (6, 7) is
// about 9.2 and still counts as a click.
constexpr double dragDistance = 10;

CanvasButton::Look zoomButtonLook(const QString& symbol)
{
    CanvasButton::Look look;
    look.symbol = symbol;
    look.symbolSize = 9;
    look.size = QSize(20, 18);
    look.foreground = secondaryAt(1);
    return look;
}

} // namespace

BrisentaCanvas::BrisentaCanvas(BrisentaWorkspace& workspace, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
{
    setMinimumSize(1, 1);

    m_overlay = new QWidget(this);
    m_overlayRow = new QHBoxLayout(m_overlay);
    m_overlayRow->setContentsMargins(0, 0, 0, 0);
    m_overlayRow->setSpacing(8);
    // The surface in a capsule, edged by the primary colour at 8 %.
    auto* pill = new CanvasGround(-1, surfaceColour(), primaryAt(0.08), m_overlay);
    auto* pillRow = new QHBoxLayout(pill);
    pillRow->setContentsMargins(6, 5, 6, 5);
    pillRow->setSpacing(2);
    m_zoomOut = new CanvasButton(zoomButtonLook(QStringLiteral("minus")), {}, pill);
    m_zoomLabel = new QLabel(pill);
    m_zoomLabel->setFont(systemFont(11, QFont::Medium));
    m_zoomLabel->setAlignment(Qt::AlignCenter);
    // A fixed width keeps the plus button from shifting under the pointer as the percentage gains
    // or loses a digit.
    m_zoomLabel->setFixedWidth(44);
    m_zoomIn = new CanvasButton(zoomButtonLook(QStringLiteral("plus")), {}, pill);
    pillRow->addWidget(m_zoomOut);
    pillRow->addWidget(m_zoomLabel);
    pillRow->addWidget(m_zoomIn);
    m_overlayRow->addWidget(pill);
    m_overlayRow->addStretch();
    // The fit is stopped first, or its next frame would overwrite the step. The offset is kept, so
    // the plane's origin stays in place and the zoom is about that point, not about the pointer.
    connect(m_zoomOut, &QAbstractButton::clicked, this, [this] {
        stopFit();
        setView({G::stepped(m_view.scale, false), m_view.offset});
    });
    connect(m_zoomIn, &QAbstractButton::clicked, this, [this] {
        stopFit();
        setView({G::stepped(m_view.scale, true), m_view.offset});
    });
    m_zoomLabel->setText(G::zoomLabel(m_view.scale));
    m_settle = new QTimer(this);
    m_settle->setSingleShot(true);
    m_settle->setInterval(150);
    // Each change of the view restarts the timer, so this runs 150 ms after the last one. A
    // single-shot timer is already inactive when its timeout is delivered, so noteAtRest() does
    // not turn back on account of it.
    connect(m_settle, &QTimer::timeout, this, [this] {
        for (ArtboardTile* tile : m_tiles)
            tile->setMoving(false);
        noteAtRest();
    });
}

// hideEvent() normally removes the filter; this covers a canvas destroyed while it is still shown.
BrisentaCanvas::~BrisentaCanvas()
{
    if (m_filtering)
        qApp->removeEventFilter(this);
}

void BrisentaCanvas::setControls(QWidget* controls)
{
    // Without this check, passing the current controls again would delete them and then insert the
    // dead widget.
    if (m_controls == controls)
        return;
    // m_controls is a QPointer, so if the old controls were destroyed elsewhere it is null and the
    // delete does nothing.
    delete m_controls;
    m_controls = controls;
    // Index 1 lies between the zoom pill at 0 and the trailing stretch.
    if (controls)
        m_overlayRow->insertWidget(1, controls);
    // The overlay sits in no layout of the canvas, so it must be resized by hand when its content
    // changes.
    m_overlay->adjustSize();
}

QString BrisentaCanvas::zoomText() const { return m_zoomLabel->text(); }

// Returns null when no tile shows an artboard with this id.
ArtboardTile* BrisentaCanvas::tile(const QString& id) const
{
    for (ArtboardTile* tile : m_tiles)
        if (tile->inputs().board.id == id)
            return tile;
    return nullptr;
}

ArtboardTile::Inputs BrisentaCanvas::tileInputs(const BrisentaArtboard& board) const
{
    return {board, m_inputs.theme, m_inputs.library, m_inputs.designDir, m_inputs.mode, m_inputs.building,
            m_activeBoard == board.id, m_inputs.covered};
}

void BrisentaCanvas::setInputs(Inputs inputs)
{
    m_inputs = std::move(inputs);
    syncTiles();
}

void BrisentaCanvas::syncTiles()
{
    // Tiles follow the artboards by id, so a tile keeps its shot and page while its artboard moves.
    std::vector<ArtboardTile*> kept;
    kept.reserve(m_inputs.artboards.size());
    // The old tiles are taken out and m_tiles is rebuilt in the order of the artboards. With tiles
    // A, B, C and artboards C, A, D, the tiles of C and A are reused, D gets a new one and B is
    // deleted.
    std::vector<ArtboardTile*> old = std::move(m_tiles);
    m_tiles.clear();
    for (const BrisentaArtboard& board : m_inputs.artboards) {
        // A reused slot is set to null below, which marks it as taken: it cannot match twice, and
        // what is still set after the loop belongs to artboards that are gone.
        auto found = std::find_if(old.begin(), old.end(),
                                  [&](ArtboardTile* tile) { return tile && tile->inputs().board.id == board.id; });
        ArtboardTile* tile = nullptr;
        if (found != old.end()) {
            tile = *found;
            *found = nullptr;
            tile->setInputs(tileInputs(board));
        } else {
            // The callbacks hold the id, not the artboard, because the next setInputs() replaces
            // the list that the reference points into. They look the current artboard up when
            // called.
            const QString id = board.id;
            ArtboardTile::Callbacks callbacks;
            callbacks.onActivate = [this, id] {
                for (const BrisentaArtboard& shown : m_inputs.artboards)
                    if (shown.id == id)
                        activate(shown);
            };
            callbacks.onHeight = [this, id](double height) {
                if (onHeight)
                    onHeight(id, height);
            };
            callbacks.onPick = [this, id](const QVariantMap& info) {
                if (onPick)
                    onPick(id, info);
            };
            // An artboard no longer in the list matches nothing, so a late measurement for it is
            // dropped.
            callbacks.onShotShort = [this, id](double height) {
                for (const BrisentaArtboard& shown : m_inputs.artboards)
                    if (shown.id == id && onShotShort)
                        onShotShort(shown, height);
            };
            tile = new ArtboardTile(m_workspace, tileInputs(board), std::move(callbacks), this);
            tile->show();
        }
        m_tiles.push_back(tile);
    }
    for (ArtboardTile* gone : old)
        delete gone;
    // Later tiles draw over earlier ones; the corner's controls over all.
    for (ArtboardTile* tile : m_tiles)
        tile->raise();
    m_overlay->raise();
    // Comes last because new tiles have no geometry yet and kept ones may have a moved or resized
    // artboard.
    placeTiles();
}

void BrisentaCanvas::placeTiles()
{
    for (ArtboardTile* tile : m_tiles) {
        const BrisentaArtboard& board = tile->inputs().board;
        // With offset (40, 40), scale 0.5 and an artboard at (101, 20), the corner is (90.5, 50):
        // the widget starts at (90, 50) and the tile is told the fraction (0.5, 0).
        const QPointF corner = m_view.offset + m_view.scale * QPointF(board.x, board.y);
        const QSizeF size = ArtboardTile::planeSize(board) * m_view.scale;
        // Widgets sit on whole pixels. floor() rather than a plain cast keeps the fraction between
        // 0 and 1 left of the plane's origin too: -0.5 gives -1 and 0.5, where a cast would give 0
        // and -0.5.
        const QPoint origin(int(std::floor(corner.x())), int(std::floor(corner.y())));
        const QPointF fraction = corner - QPointF(origin);
        // The size includes the fraction, is rounded up and gains a spare pixel, so the shifted
        // content is not cut off: a width of 150 with a fraction of 0.5 gives 152.
        tile->setGeometry(QRect(origin, QSize(int(std::ceil(size.width() + fraction.x())) + 1,
                                              int(std::ceil(size.height() + fraction.y())) + 1)));
        tile->setPlacement(m_view.scale, fraction);
    }
    noteAtRest();
}

void BrisentaCanvas::noteAtRest()
{
    // placeTiles() calls this during motion as well. While the timer or a fit is running the
    // report is held back, so positions about to change are not noted.
    if (m_settle->isActive() || (m_fit && m_fit->state() == QAbstractAnimation::Running))
        return;
    // For a driver from outside: the plane's zoom and place, where a click lands on each frame, and
    // whether its page takes it.
    Diagnostics::note(QStringLiteral("canvasView"), QStringLiteral("%1 at %2,%3")
                                                        .arg(m_view.scale, 0, 'f', 3)
                                                        .arg(m_view.offset.x(), 0, 'f', 1)
                                                        .arg(m_view.offset.y(), 0, 'f', 1));
    for (ArtboardTile* tile : m_tiles) {
        const QString id = tile->inputs().board.id;
        Diagnostics::notePlace(QStringLiteral("place.canvasBoard.") + id, *tile, tile->frameArea().toAlignedRect());
        Diagnostics::note(QStringLiteral("canvasBoard.") + id, tile->isLive() ? QStringLiteral("live") : QStringLiteral("still"));
    }
    // Called after the notes, so they are up to date when the receiver runs.
    if (onRest)
        onRest();
}

void BrisentaCanvas::setView(const BrisentaPlaneView& view)
{
    // Set even if the view is unchanged. It keeps the starting offset right when a zoom or fit
    // moves the plane between a press and the start of its drag.
    m_dragStart = view.offset;
    // An equal view starts no moving state, no timer and no repaint.
    if (view == m_view)
        return;
    m_view = view;
    m_zoomLabel->setText(G::zoomLabel(m_view.scale));
    // Frames of a pan or zoom sample the shots fast; the plane at rest draws them smoothly again.
    for (ArtboardTile* tile : m_tiles)
        tile->setMoving(true);
    // Started before placeTiles(), whose call to noteAtRest() would otherwise report every frame
    // of the motion as rest.
    m_settle->start();
    placeTiles();
    // The tiles are moved by placeTiles(), but the grid is painted by this widget and needs its
    // own repaint.
    update();
}

// An animation stopped midway does not emit finished, so the view stays where it is instead of
// jumping to the fit's target.
void BrisentaCanvas::stopFit()
{
    if (m_fit)
        m_fit->stop();
}

void BrisentaCanvas::zoom(double factor, QPointF at)
{
    stopFit();
    // No result means the zoom changes nothing, and the view stays.
    if (const auto zoomed = G::zoom(m_view, factor, at))
        setView(*zoomed);
}

void BrisentaCanvas::activate(const BrisentaArtboard& board)
{
    m_activeBoard = board.id;
    // Goes to all tiles, not just the new one, so that the previously active tile loses its mark.
    for (ArtboardTile* tile : m_tiles)
        tile->setInputs(tileInputs(tile->inputs().board));
    // In inspect mode the click names an element: the canvas stays, the element under the pointer.
    const auto target = m_inputs.mode == BrisentaCanvasMode::inspect ? std::nullopt : G::fit(m_viewport, board);
    // Without a target no movement follows that would lead to a report, so it is made here.
    if (!target) {
        noteAtRest();
        return;
    }
    stopFit();
    // The old animation's handlers captured an earlier start and target, so a new one is made for
    // each fit.
    delete m_fit;
    m_fit = new QVariantAnimation(this);
    m_fit->setDuration(220);
    m_fit->setEasingCurve(QEasingCurve::OutCubic);
    m_fit->setStartValue(0.0);
    m_fit->setEndValue(1.0);
    const BrisentaPlaneView from = m_view;
    const BrisentaPlaneView to = *target;
    connect(m_fit, &QVariantAnimation::valueChanged, this, [this, from, to](const QVariant& value) {
        const double t = value.toDouble();
        // Scale and offset move in step: from scale 1 at (40, 40) to 0.5 at (0, 100), t = 0.5
        // gives 0.75 at (20, 70).
        setView({from.scale + (to.scale - from.scale) * t, from.offset + (to.offset - from.offset) * t});
    });
    // Lands on the exact target, which the interpolated last frame can miss by rounding.
    connect(m_fit, &QVariantAnimation::finished, this, [this, to] { setView(to); });
    m_fit->start();
}

std::optional<QPointF> BrisentaCanvas::canvasPoint(QObject* receiver, QPointF globalPosition) const
{
    if (!isVisible())
        return std::nullopt;
    QWindow* own = window()->windowHandle();
    QWindow* target = nullptr;
    // The application-wide filter sees events for widgets as well as for native windows; both are
    // reduced to their window so that they can be compared.
    if (auto* widget = qobject_cast<QWidget*>(receiver))
        target = widget->window()->windowHandle();
    else
        target = qobject_cast<QWindow*>(receiver);
    // Turns away events of other windows, and also a canvas or receiver whose window has no native
    // handle yet.
    if (!own || target != own)
        return std::nullopt;
    const QPointF point = mapFromGlobal(globalPosition);
    if (!QRectF(rect()).contains(point))
        return std::nullopt;
    // What lies over the plane (the pick overlay's cards) scrolls itself.
    const QWidget* under = window()->childAt(window()->mapFromGlobal(globalPosition.toPoint()));
    // childAt() gives the deepest widget under the pointer. The canvas itself and anything inside
    // it, such as a tile's page, pass; a widget beside it in the window does not.
    if (under && under != this && !isAncestorOf(under))
        return std::nullopt;
    return point;
}

bool BrisentaCanvas::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() != Qt::ZoomNativeGesture)
            return false;
        const auto point = canvasPoint(watched, gesture->globalPosition());
        if (!point)
            return false;
        // The gesture's value is the change since the last event, so 0.1 means a factor of 1.1.
        // Returning true keeps the event from the page below.
        zoom(1 + gesture->value(), *point);
        return true;
    }
    if (event->type() != QEvent::Wheel)
        return false;
    auto* wheel = static_cast<QWheelEvent*>(event);
    const auto point = canvasPoint(watched, wheel->globalPosition());
    if (!point)
        return false;
    // A trackpad reports pixel distances, while a notched mouse wheel typically leaves
    // pixelDelta() null and gives only an angle.
    const bool precise = !wheel->pixelDelta().isNull();
    // Command is Ctrl here.
    if (wheel->modifiers() & Qt::ControlModifier) {
        // Both sources are brought to wheel steps: 12 pixels count as 1.2 and one notch, an angle
        // of 120, as 1.
        const double delta = precise ? wheel->pixelDelta().y() * 0.1 : wheel->angleDelta().y() / 120.0;
        zoom(G::wheelFactor(delta), *point);
    } else if (precise) {
        stopFit();
        setView({m_view.scale, m_view.offset + QPointF(wheel->pixelDelta())});
    } else {
        zoom(G::wheelFactor(wheel->angleDelta().y() / 120.0), *point);
    }
    return true;
}

void BrisentaCanvas::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_viewport = QSizeF(size());
    // Applies once, on the first showing, and only if the offset is still zero; a view moved
    // before then is kept.
    if (!m_centred && m_view.offset.isNull()) {
        m_centred = true;
        setView({m_view.scale, QPointF(40, 40)});
    }
    // The filter is installed only while the canvas is shown, and the flag keeps repeated show
    // events from installing it again.
    if (!m_filtering) {
        qApp->installEventFilter(this);
        m_filtering = true;
    }
}

void BrisentaCanvas::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_filtering) {
        qApp->removeEventFilter(this);
        m_filtering = false;
    }
}

void BrisentaCanvas::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Sizes given while hidden are not taken as the viewport, which activate() uses to work out a
    // fit; showEvent() sets it when the canvas appears.
    if (isVisible())
        m_viewport = QSizeF(size());
    m_overlay->adjustSize();
    m_overlay->move(12, 12);
}

void BrisentaCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_press = event->position();
    m_dragging = false;
    m_dragStart = m_view.offset;
}

void BrisentaCanvas::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_press)
        return;
    const QPointF translation = event->position() - *m_press;
    // The distance counts only until the drag starts; after that, moving back close to the press
    // still pans.
    if (!m_dragging && std::hypot(translation.x(), translation.y()) < dragDistance)
        return;
    // Stopped here and not on the press, so a mere click does not cut a fit short.
    if (!m_dragging)
        stopFit();
    m_dragging = true;
    // setView() overwrites m_dragStart with the new offset, while translation is measured from the
    // press. Without restoring it, the distances would add up: pointer positions 20 and then 25
    // pixels from the press would pan by 45 instead of 25.
    const QPointF start = m_dragStart;
    setView({m_view.scale, start + translation});
    m_dragStart = start;
}

void BrisentaCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_press || event->button() != Qt::LeftButton)
        return;
    const QPointF press = *m_press;
    m_press.reset();
    // A press that became a drag ends here, so a pan that ends over a tile does not tap it.
    if (m_dragging) {
        m_dragging = false;
        m_dragStart = m_view.offset;
        return;
    }
    // A click: the top-most tile under it takes it as a tap.
    for (auto tile = m_tiles.rbegin(); tile != m_tiles.rend(); ++tile)
        if ((*tile)->geometry().contains(press.toPoint())) {
            (*tile)->tap();
            return;
        }
}

void BrisentaCanvas::paintEvent(QPaintEvent* event)
{
    // No grid for this view means no dots are painted at all.
    const auto grid = G::grid(m_view);
    if (!grid)
        return;
    // One dot drawn once, then stamped: thousands of antialiased ellipses a frame would not fit in it.
    const QColor colour = withOpacity(labelColor(LabelLevel::primary, palette()), 0.12);
    const qreal ratio = devicePixelRatioF();
    // The dot is kept between paints and redrawn when the theme's colour or the screen's pixel
    // ratio changes.
    if (m_dot.isNull() || m_dotColour != colour || m_dot.devicePixelRatio() != ratio) {
        // Room in device pixels for a dot 1.5 wide: at a ratio of 2 the image is 4 pixels wide and
        // the dot 3, at 1.5 they are 3 and 2.25.
        const int side = qCeil(2 * ratio);
        m_dot = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
        m_dot.fill(Qt::transparent);
        QPainter dot(&m_dot);
        dot.setRenderHint(QPainter::Antialiasing);
        dot.setPen(Qt::NoPen);
        dot.setBrush(colour);
        dot.drawEllipse(QRectF(0, 0, 1.5 * ratio, 1.5 * ratio));
        dot.end();
        // Set only after the drawing, which is already in device pixels; set earlier, the painter
        // would scale the dot a second time.
        m_dot.setDevicePixelRatio(ratio);
        m_dotColour = colour;
    }
    QPainter painter(this);
    const QRect area = event->rect();
    const double step = grid->step;
    // The first dot at or before the repainted area's corner, on the grid.
    const double firstX = grid->first.x() + std::max(0.0, std::floor((area.left() - grid->first.x()) / step)) * step;
    // As for x: with the grid's first dot at 4, a step of 24 and the area starting at 110,
    // floor(106 / 24) is 4 and the row starts at 100. The lower bound of 0 keeps an area that
    // starts before the first dot from stepping backwards.
    const double firstY = grid->first.y() + std::max(0.0, std::floor((area.top() - grid->first.y()) / step)) * step;
    // QRect::right() is the last pixel inside, so an area of 100 pixels from 0 gives 99 and a
    // bound of 101, slightly past its edge.
    const double right = std::min<double>(width(), area.right() + 2);
    const double bottom = std::min<double>(height(), area.bottom() + 2);
    for (double y = firstY; y < bottom; y += step)
        for (double x = firstX; x < right; x += step)
            painter.drawImage(QPointF(x, y), m_dot);
}

} // namespace mirovanti
