/*
 * Works out the geometry of a drawn phone and paints it. Everything derives from the device's
 * sizes in points times one scale: the case begins half a button width in from the left, the
 * screen lies a bezel inside the case, and the content lies inside the screen. The painting goes
 * from back to front, so each layer covers part of the one before it. The rectangles used for
 * painting are the ones callers get for placing content, so the two stay aligned. No state is kept
 * between calls.
 */
#include "app/Phone/PhoneFrame.h"

#include "app/Style/AppFonts.h"

#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QTime>
#include <algorithm>

namespace mirovanti {

namespace {

// The side buttons are 4.5 wide, centred on the case's edge: half stands out.
constexpr double phoneButtonWidth = 4.5;

QColor grey(double level, double opacity = 1)
{
    return QColor::fromRgbF(float(level), float(level), float(level), float(opacity));
}

QPainterPath roundedPath(const QRectF& rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// The three status symbols, drawn in the ink: signal bars, the wireless fan
// and a full battery, each `size` high, laid out from `right` leftwards.
void paintStatusSymbols(QPainter& painter, double right, double middle, double size, double spacing, const QColor& ink)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    // Battery: an outline, its charge and the nub.
    const double batteryWidth = size * 2.1;
    // The body gives up 0.18 of the size so that the nub, which ends 0.17 beyond it, stays within
    // `right`.
    const QRectF battery(right - batteryWidth, middle - size * 0.45, batteryWidth - size * 0.18, size * 0.9);
    QPen outline(QColor(ink.red(), ink.green(), ink.blue(), 110), std::max(0.5, size * 0.09));
    painter.setPen(outline);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(battery, size * 0.25, size * 0.25);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    const double inset = size * 0.16;
    painter.drawRoundedRect(battery.adjusted(inset, inset, -inset, -inset), size * 0.14, size * 0.14);
    painter.drawRoundedRect(QRectF(battery.right() + size * 0.05, middle - size * 0.17, size * 0.12, size * 0.34),
                            size * 0.06, size * 0.06);
    // Wireless: three arcs over a point.
    const double wifiWidth = size * 1.35;
    // Each symbol is placed from the left edge of the one before, so widening the battery moves
    // the other two along.
    const double wifiRight = battery.left() - spacing;
    const QPointF base(wifiRight - wifiWidth / 2, middle + size * 0.42);
    painter.setBrush(Qt::NoBrush);
    for (int ring = 1; ring <= 3; ++ring) {
        // The radii are one, two and three thirds of half the fan's width.
        const double radius = wifiWidth / 2 * ring / 3;
        painter.setPen(QPen(ink, std::max(0.5, size * 0.13), Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: from
        // 45 over 90 degrees gives a quarter circle opening upwards.
        painter.drawArc(QRectF(base.x() - radius, base.y() - radius, 2 * radius, 2 * radius), 45 * 16, 90 * 16);
    }
    // Signal: four bars rising to the right.
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    const double barWidth = size * 0.24;
    const double barGap = size * 0.12;
    // Steps back over four bars and three gaps to the leftmost bar; at a size of 10.5 that is
    // 13.86.
    double x = wifiRight - wifiWidth - spacing - 4 * barWidth - 3 * barGap;
    for (int bar = 1; bar <= 4; ++bar, x += barWidth + barGap) {
        // Heights grow by quarters while the feet share one line: at a size of 10.5 they are about
        // 2.2, 4.5, 6.7 and 8.9.
        const double height = size * 0.85 * bar / 4;
        painter.drawRoundedRect(QRectF(x, middle + size * 0.42 - height, barWidth, height), barWidth / 3, barWidth / 3);
    }
    painter.restore();
}

} // namespace

double PhoneFrame::fitScale(QSizeF well, const PhoneDevice& device)
{
    // Leaves 12 points on each side, where the outer halves of the buttons also fall. The lower
    // limits keep the scale positive in a tiny or empty well. For the iPhone 16 in a well of 600
    // by 800, the width gives 576 / 415 = 1.39 and the height 776 / 874 = 0.89, so 0.89 is used.
    const double widthFit = std::max(well.width() - 24, 80.0) / (device.width + 2 * device.bezel);
    const double heightFit = std::max(well.height() - 24, 120.0) / (device.height + 2 * device.bezel);
    return std::min({widthFit, heightFit, 1.0});
}

QSizeF PhoneFrame::contentSize(const PhoneDevice& device, double scale, bool showsChrome)
{
    // Must take off the same strips as contentRect, or the content would not fill its place. An
    // iPhone 16 at scale 1 gets 852 - 59 - 34 = 759 with the chrome and 852 without.
    const double height = showsChrome ? device.height - device.safeTop - device.safeBottom : device.height;
    return {scale * device.width, scale * height};
}

QSizeF PhoneFrame::frameSize(const PhoneDevice& device, double scale)
{
    // One button width covers both sides, since half of one stands out on each.
    return {scale * (device.width + 2 * device.bezel + phoneButtonWidth), scale * (device.height + 2 * device.bezel)};
}

QRectF PhoneFrame::screenRect(const Look& look)
{
    const double s = look.scale;
    const PhoneDevice& d = look.device;
    // At scale 1 the iPhone 16's screen starts at x = 2.25 + 11 = 13.25 and y = 11.
    return {s * (phoneButtonWidth / 2 + d.bezel), s * d.bezel, s * d.width, s * d.height};
}

QRectF PhoneFrame::contentRect(const Look& look)
{
    const QRectF screen = screenRect(look);
    if (!look.showsChrome)
        return screen;
    const double s = look.scale;
    return screen.adjusted(0, s * look.device.safeTop, 0, -s * look.device.safeBottom);
}

QColor PhoneFrame::ink(const QColor& colour)
{
    const QColor rgb = colour.toRgb();
    // An invalid colour has no brightness to judge, so it gets white.
    if (!rgb.isValid())
        return Qt::white;
    // Green weighs most, as it looks brightest: pure green gives 0.587 and gets black, pure red
    // gives 0.299 and gets white. Opacity plays no part.
    const double luma = 0.299 * rgb.redF() + 0.587 * rgb.greenF() + 0.114 * rgb.blueF();
    return luma > 0.55 ? QColor(Qt::black) : QColor(Qt::white);
}

double PhoneFrame::borderWidth(double scale)
{
    // Keeps the line at half a point or more when the phone is drawn very small.
    return std::max(scale, 0.5);
}

QString PhoneFrame::clockText()
{
    return QLocale().toString(QTime::currentTime(), QLocale::ShortFormat);
}

void PhoneFrame::paint(QPainter& painter, const Look& look, const QString& time)
{
    // Paired with the restore at the end, which also lifts the screen's clip, so the caller's
    // painter comes back unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = look.scale;
    const PhoneDevice& d = look.device;
    const double W = s * (d.width + 2 * d.bezel);
    const double H = s * (d.height + 2 * d.bezel);
    const QRectF body(s * phoneButtonWidth / 2, 0, W, H);
    // Adding the bezel to the screen's radius keeps both curves around one centre; the iPhone 16
    // gets 55 + 11 = 66.
    const double bodyCorner = s * (d.screenCorner + d.bezel);

    // Side buttons, half under the case: action and volume on the left, power on the right.
    painter.setPen(Qt::NoPen);
    // Heights are in points, but offsets are shares of the case's height from its middle, negative
    // upwards. On the iPhone 16 the volume buttons' centres lie 0.08 * 874 = 70 points apart,
    // which leaves about 12 between them.
    const struct {
        bool left;
        double height;
        double offset;
    } buttons[] = {{true, 28, -0.20}, {true, 58, -0.06}, {true, 58, 0.02}, {false, 80, -0.02}};
    for (const auto& button : buttons) {
        const double centreX = button.left ? body.left() : body.right();
        const double centreY = H / 2 + button.offset * H;
        // Centred on the edge and drawn before the case, which then hides the inner half.
        const QRectF bar(centreX - s * phoneButtonWidth / 2, centreY - s * button.height / 2, s * phoneButtonWidth,
                         s * button.height);
        QLinearGradient fill(bar.topLeft(), bar.bottomLeft());
        fill.setColorAt(0, grey(0.52));
        fill.setColorAt(1, grey(0.30));
        painter.setBrush(fill);
        painter.drawRoundedRect(bar, bar.width() / 2, bar.width() / 2);
    }

    // The case's shadow, soft below it.
    for (int step = 3; step >= 1; --step) {
        // The three layers reach 3, 2 and 1 points past the shifted case. Each is faint, with an
        // alpha of 22, and they add up where they overlap, so the edge fades outwards.
        const double spread = s * 3 * step;
        painter.setBrush(QColor(0, 0, 0, int(0.35 * 255 / 4)));
        painter.drawPath(roundedPath(body.translated(0, s * 5).adjusted(-spread / 3, -spread / 3, spread / 3, spread / 3),
                                     bodyCorner + spread / 3));
    }
    QLinearGradient metal(body.topLeft(), body.bottomRight());
    metal.setColorAt(0, grey(0.55));
    metal.setColorAt(1.0 / 3, grey(0.30));
    metal.setColorAt(2.0 / 3, grey(0.22));
    metal.setColorAt(1, grey(0.42));
    painter.setBrush(metal);
    painter.drawPath(roundedPath(body, bodyCorner));
    const double border = borderWidth(s);
    QPen edge(grey(1, 0.22), border);
    edge.setMiterLimit(10);
    painter.setPen(edge);
    painter.setBrush(Qt::NoBrush);
    // The stroke straddles its path, so moving the path in by half the line's width keeps the
    // whole line on the case.
    painter.drawPath(roundedPath(body.adjusted(border / 2, border / 2, -border / 2, -border / 2), bodyCorner - border / 2));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    // Stops 3 points short of the edge, which leaves the metal showing as a rim around the black
    // bezel.
    painter.drawPath(roundedPath(body.adjusted(3 * s, 3 * s, -3 * s, -3 * s), bodyCorner - 3 * s));

    // The screen, in the page's top colour behind everything on it.
    const QRectF screen = screenRect(look);
    // From here on everything is cut to the screen's rounded corners, so the strips and the notch
    // can be drawn as plain shapes.
    painter.setClipPath(roundedPath(screen, s * d.screenCorner));
    painter.fillRect(screen, look.topTint);
    if (look.showsChrome) {
        const bool cut = d.cutout != PhoneDevice::Cutout::none;
        const QRectF status(screen.left(), screen.top(), screen.width(), s * d.safeTop);
        // With a cut-out the row starts 12 points lower, which moves its middle down by 6: on the
        // iPhone 16 from 29.5 to 35.5.
        const QRectF row = status.adjusted(0, cut ? 12 * s : 0, 0, 0);
        const QColor statusInk = ink(look.topTint);
        QFont clock = systemFont(15 * s, QFont::DemiBold);
        clock.setStyleHint(QFont::SansSerif);
        painter.setFont(clock);
        painter.setPen(statusInk);
        painter.drawText(row.adjusted(s * (cut ? 30 : 12), 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, time);
        paintStatusSymbols(painter, row.right() - s * (cut ? 26 : 12), row.center().y(), 10.5 * s, 5 * s, statusInk);
        painter.setPen(Qt::NoPen);

        if (d.safeBottom > 0) {
            const QRectF home(screen.left(), screen.bottom() - s * d.safeBottom, screen.width(), s * d.safeBottom);
            painter.fillRect(home, look.bottomTint);
            // Chosen from the bottom colour alone, so it can differ from the status bar's ink.
            QColor indicator = ink(look.bottomTint);
            indicator.setAlphaF(0.85f);
            // The capsule is 5 points high and ends 8 above the screen's bottom edge; on the
            // iPhone 16 it is 0.36 * 393 = 141 wide.
            const QRectF capsule(home.center().x() - s * 0.36 * d.width / 2, home.bottom() - s * (8 + 5),
                                 s * 0.36 * d.width, s * 5);
            painter.setBrush(indicator);
            painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        }

        painter.setBrush(Qt::black);
        if (d.cutout == PhoneDevice::Cutout::island) {
            const QRectF island(screen.center().x() - s * 125 / 2, screen.top() + s * 11, s * 125, s * 37);
            painter.drawRoundedRect(island, island.height() / 2, island.height() / 2);
        } else if (d.cutout == PhoneDevice::Cutout::notch) {
            const QRectF notch(screen.center().x() - s * 162 / 2, screen.top(), s * 162, s * 31);
            QPainterPath shape;
            const double r = s * 18;
            // The upper corners stay square against the screen's edge; only the lower two are
            // curved.
            shape.moveTo(notch.topLeft());
            shape.lineTo(notch.topRight());
            shape.lineTo(notch.right(), notch.bottom() - r);
            shape.quadTo(notch.bottomRight(), QPointF(notch.right() - r, notch.bottom()));
            shape.lineTo(notch.left() + r, notch.bottom());
            shape.quadTo(notch.bottomLeft(), QPointF(notch.left(), notch.bottom() - r));
            shape.closeSubpath();
            painter.drawPath(shape);
        }
    }
    painter.restore();
}

} // namespace mirovanti
