/*
 * Draws a phone for a device at a scale and lays a content widget over its screen. setLook() is
 * the way in: it stores the look, then asks for a new size, a new content placement or just a
 * repaint, depending on what changed. The size hint, the screen rectangle, the content's place and
 * the painting are all worked out from that stored look, in life-size points multiplied by the
 * scale. The static functions give the same sizes without a widget, for callers that must choose a
 * scale first.
 */
#include "app/Views/PhonePanel/PhoneFrame.h"

#include "app/Style/SystemStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace mirovanti {

namespace {

// The side buttons stand this far out of the body, in points at life size.
constexpr double phoneButtonReach = 3;

// Dark or light ink for what stands on a tint.
QColor phoneInkOn(const QColor& tint)
{
    // White has a lightness of 1 and gets dark ink; a middle grey of 0.5 is under the limit and
    // gets light ink.
    return tint.lightnessF() > 0.55 ? QColor(0, 0, 0, 220) : QColor(255, 255, 255, 230);
}

} // namespace

PhoneFrame::PhoneFrame(QWidget* content, QWidget* parent)
    : QWidget(parent)
    , m_content(content)
{
    // The content becomes a child of the frame. It may be null, and the phone is then drawn with
    // nothing laid over it.
    if (content)
        content->setParent(this);
}

// Leaves 24 points of the well free in each direction and takes the tighter fit. A device of 400
// by 800 with a bezel of 10, in a well of 324 by 624, gives 300/420 = 0.714 and 600/820 = 0.732,
// so 0.714. The floors of 80 and 120 keep the scale positive in a tiny or still empty well, where
// the phone may then be larger than the well.
double PhoneFrame::fitScale(QSizeF well, const PhoneDevice& device)
{
    const double widthFit = std::max(well.width() - 24, 80.0) / (device.width + 2 * device.bezel);
    const double heightFit = std::max(well.height() - 24, 120.0) / (device.height + 2 * device.bezel);
    return std::min({widthFit, heightFit, 1.0});
}

// With a height of 800, a safeTop of 50 and a safeBottom of 30, the chrome leaves 720; at scale
// 0.5 and a width of 400 the content is 200 by 360. Without the chrome it is 200 by 400.
QSizeF PhoneFrame::contentSize(const PhoneDevice& device, double scale, bool showsChrome)
{
    const double height = showsChrome ? device.height - device.safeTop - device.safeBottom : device.height;
    return {scale * device.width, scale * height};
}

// The buttons widen the phone on both sides but add nothing to its height. screenRect() starts
// from the same reach, so the two must agree.
QSizeF PhoneFrame::frameSize(const PhoneDevice& device, double scale)
{
    return {scale * (device.width + 2 * device.bezel + 2 * phoneButtonReach), scale * (device.height + 2 * device.bezel)};
}

QSize PhoneFrame::sizeHint() const
{
    const QSizeF size = frameSize(m_look.device, m_look.scale);
    // Rounded up, so that a fractional size does not cut off the phone's last pixel.
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

void PhoneFrame::setLook(const Look& look)
{
    // Compared before m_look is overwritten. A change of tints alone ends in a repaint, while
    // hiding the chrome moves the content without changing the phone's size, so no resize event
    // would place it.
    const bool resized = look.device != m_look.device || look.scale != m_look.scale;
    const bool moved = resized || look.showsChrome != m_look.showsChrome;
    m_look = look;
    if (resized)
        updateGeometry();
    if (moved)
        placeContent();
    update();
}

QRectF PhoneFrame::screenRect() const
{
    const double s = m_look.scale;
    const PhoneDevice& d = m_look.device;
    return {s * (phoneButtonReach + d.bezel), s * d.bezel, s * d.width, s * d.height};
}

void PhoneFrame::placeContent()
{
    if (!m_content)
        return;
    const QRectF screen = screenRect();
    const QSizeF size = contentSize(m_look.device, m_look.scale, m_look.showsChrome);
    const double top = m_look.showsChrome ? screen.top() + m_look.scale * m_look.device.safeTop : screen.top();
    // Rounding to whole pixels may shift the content slightly from the exact screen. The mask
    // below is measured from the rounded corner, so its curve still follows the drawn screen.
    const QRect placed = QRectF(QPointF(screen.left(), top), size).toRect();
    m_content->setGeometry(placed);
    // The content ends at the screen's rounded corners.
    QPainterPath shape;
    // The shape is the whole screen in the content's coordinates, not the content's own rectangle.
    // With a status bar 25 high it starts at -25, so corners of radius 20 fall above the content
    // and its top edge stays straight.
    shape.addRoundedRect(screen.translated(-placed.topLeft()), m_look.scale * m_look.device.screenCorner,
                         m_look.scale * m_look.device.screenCorner);
    m_content->setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void PhoneFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeContent();
}

void PhoneFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = m_look.scale;
    const PhoneDevice& d = m_look.device;
    const QRectF screen = screenRect();
    const double screenCorner = s * d.screenCorner;
    const QRectF body = screen.adjusted(-s * d.bezel, -s * d.bezel, s * d.bezel, s * d.bezel);
    // Adding the bezel to the screen's corner keeps both curves around the same centre, so the
    // bezel is equally wide in the corners.
    const double bodyCorner = screenCorner + s * d.bezel;

    // Side buttons: action and volume on the left, power on the right.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(44, 44, 48));
    // The extra unit tucks each button under the body's edge. At scale 1 the reach is 4: a left
    // button runs from 3 outside the body to 1 inside. The body must therefore be painted after
    // the buttons.
    const double reach = s * phoneButtonReach + 1;
    const auto sideButton = [&](bool left, double from, double length) {
        const double x = left ? body.left() - reach + 1 : body.right() - 1;
        painter.drawRoundedRect(QRectF(x, body.top() + s * from, reach, s * length), reach / 2, reach / 2);
    };
    sideButton(true, 120, 32);
    sideButton(true, 175, 60);
    sideButton(true, 250, 60);
    sideButton(false, 200, 95);

    painter.setBrush(QColor(28, 28, 30));
    painter.drawRoundedRect(body, bodyCorner, bodyCorner);
    painter.setPen(QPen(QColor(90, 90, 96), std::max(1.0, s * 1.5)));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), bodyCorner, bodyCorner);

    QPainterPath screenShape;
    screenShape.addRoundedRect(screen, screenCorner, screenCorner);
    painter.setPen(Qt::NoPen);
    painter.fillPath(screenShape, Qt::white);
    if (m_look.showsChrome) {
        painter.save();
        // The two strips are plain rectangles; the clip rounds them off at the screen's corners.
        // The restore() below ends it.
        painter.setClipPath(screenShape);
        const QRectF status(screen.left(), screen.top(), screen.width(), s * d.safeTop);
        painter.fillRect(status, m_look.topTint);
        const QRectF home(screen.left(), screen.bottom() - s * d.safeBottom, screen.width(), s * d.safeBottom);
        painter.fillRect(home, m_look.bottomTint);
        // The clock and the home indicator.
        painter.setPen(phoneInkOn(m_look.topTint));
        painter.setFont(systemFont(std::max(6.0, 15 * s), QFont::DemiBold));
        // With a cutout the clock is centred in the left 30 percent, beside it; on a status bar
        // 400 wide that is the first 120. Without one it is centred over the full width.
        const double side = d.cutout == PhoneDevice::Cutout::none ? status.width() : status.width() * 0.3;
        painter.drawText(QRectF(status.left(), status.top(), side, status.height()), Qt::AlignCenter,
                         QStringLiteral("9:41"));
        // A device without a bottom safe area has no home strip, so it gets no indicator either.
        if (d.safeBottom > 0) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(phoneInkOn(m_look.bottomTint));
            const QRectF bar(0, 0, s * 134, std::max(1.5, s * 5));
            painter.drawRoundedRect(bar.translated(home.center() - bar.center() + QPointF(0, s * 8)), bar.height() / 2,
                                    bar.height() / 2);
        }
        painter.restore();
    }
    // The cutout stands over whatever the screen shows.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    if (d.cutout == PhoneDevice::Cutout::island) {
        const QRectF island(screen.center().x() - s * 62, screen.top() + s * 11, s * 124, s * 36);
        painter.drawRoundedRect(island, island.height() / 2, island.height() / 2);
    } else if (d.cutout == PhoneDevice::Cutout::notch) {
        // Starts one pixel above the screen and is one taller, so no gap shows at the top edge
        // while the lower edge stays at 32 scaled points.
        const QRectF notch(screen.center().x() - s * 80, screen.top() - 1, s * 160, s * 32 + 1);
        painter.drawRoundedRect(notch, s * 14, s * 14);
    }
}

} // namespace mirovanti
