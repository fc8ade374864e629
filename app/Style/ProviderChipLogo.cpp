/*
 * Paints a provider's mark into a square, by one of two routes. Gemini goes through a cached
 * bitmap that is fitted and centred; the other providers go through an outline on a 24-unit grid,
 * mapped onto the square and filled with one colour. The outlines and the bitmap are
 * function-local statics, built on first use and shared by later calls. Both painting routines
 * save and restore the painter, so the caller's hints survive.
 */
#include "app/Style/ProviderChipLogo.h"

#include "app/Style/AppPalette.h"
#include "app/Style/AppResources.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPalette>
#include <QTransform>
#include <QtMath>
#include <cmath>

namespace mirovanti {

namespace {

// Twelve tapered rays of uneven length around (12, 12), one outline.
QPainterPath claudeOutline()
{
    constexpr double lengths[] = { 11.2, 9.6, 10.6, 9.2, 11.0, 10.0, 9.4, 11.2, 9.0, 10.6, 10.0, 9.6 };
    constexpr double valley = 4.0;
    constexpr double tipHalfWidth = 0.95;
    const QPointF centre(12, 12);
    const auto at = [&](double radius, double degrees) {
        const double a = qDegreesToRadians(degrees);
        return centre + QPointF(std::cos(a) * radius, std::sin(a) * radius);
    };
    QPainterPath path;
    // Starts in the valley before the first ray, at -105 degrees. The last ray ends in the valley
    // at 240 + 15 = 255 degrees, the same point, so the outline closes without an extra edge.
    path.moveTo(at(valley, -90 - 15));
    for (int ray = 0; ray < 12; ++ray) {
        const double angle = -90 + ray * 30;
        // The angle that puts each side of the tip 0.95 from the ray's axis whatever its length:
        // about 4.9 degrees for 11.2, 6.1 for 9.0.
        const double spread = qRadiansToDegrees(std::asin(tipHalfWidth / lengths[ray]));
        path.lineTo(at(lengths[ray], angle - spread));
        path.quadTo(at(lengths[ray] + tipHalfWidth, angle), at(lengths[ray], angle + spread));
        path.lineTo(at(valley, angle + 15));
    }
    path.closeSubpath();
    return path;
}

// On a 20 grid, then scaled by 1.2 to fill the 24 one: a ring 1.33 wide
// around (10, 10), and inside it a prompt chevron and an underscore bar.
QPainterPath codexOutline()
{
    QPainterPath outer;
    outer.addEllipse(QPointF(10, 10), 7.915, 7.915);
    QPainterPath inner;
    inner.addEllipse(QPointF(10, 10), 6.585, 6.585);
    QPainterPath ring = outer;
    // The inner circle runs the other way, so under the winding rule the two cancel to zero inside
    // it and the hole stays open, while the chevron and bar added there are filled.
    ring.addPath(inner.toReversed());
    QPainterPathStroker band;
    band.setWidth(1.33);
    band.setCapStyle(Qt::RoundCap);
    band.setJoinStyle(Qt::RoundJoin);
    QPainterPath chevron;
    chevron.moveTo(6.9, 7.5);
    chevron.lineTo(9.4, 10);
    chevron.lineTo(6.9, 12.5);
    QPainterPath bar;
    bar.moveTo(10.7, 12.5);
    bar.lineTo(13.3, 12.5);
    QPainterPath mark = ring;
    mark.addPath(band.createStroke(chevron));
    mark.addPath(band.createStroke(bar));
    mark.setFillRule(Qt::WindingFill);
    return QTransform::fromScale(1.2, 1.2).map(mark);
}

} // namespace

QPainterPath ProviderMark::path(HarnessProvider provider, const QRectF& rect)
{
    static const QPainterPath claude = claudeOutline();
    static const QPainterPath codex = codexOutline();
    const QPainterPath* outline = provider == HarnessProvider::claude ? &claude
        : provider == HarnessProvider::codex                         ? &codex
                                                                      : nullptr;
    if (!outline)
        return {};
    // Scale first, then move.
    QTransform transform;
    // Each call applies before those already made, so the scaling written last acts first: in a
    // 48-wide square at (10, 10), grid point 12 lands at 12 * 2 + 10 = 34.
    transform.translate(rect.left(), rect.top());
    transform.scale(rect.width() / 24, rect.height() / 24);
    QPainterPath placed = transform.map(*outline);
    placed.setFillRule(Qt::WindingFill);
    return placed;
}

const QImage& ProviderChipLogo::antigravityIcon()
{
    static const QImage icon = AppResources::image(QStringLiteral("antigravity-icon"), QStringLiteral("marks"));
    return icon;
}

void ProviderChipLogo::paintIcon(QPainter& painter, const QRectF& square, const QImage& icon)
{
    if (icon.isNull())
        return;
    QSizeF fitted = icon.size().toSizeF();
    fitted.scale(square.size(), Qt::KeepAspectRatio);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // A 200 × 100 icon in a 24 square is drawn 24 × 12, with 6 left free above and below.
    painter.drawImage(QRectF(square.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), icon);
    painter.restore();
}

void ProviderChipLogo::paint(QPainter& painter, const QRectF& square, HarnessProvider provider,
    const QPalette& palette)
{
    // Handled first, because the path for this provider is empty and filling it would draw
    // nothing.
    if (provider == HarnessProvider::gemini) {
        paintIcon(painter, square, antigravityIcon());
        return;
    }
    const bool dark = colorScheme(palette) == ColorScheme::dark;
    const QColor fill = provider == HarnessProvider::claude ? QColor(0xD9, 0x77, 0x57) : dark ? Qt::white : Qt::black;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(ProviderMark::path(provider, square), fill);
    painter.restore();
}

} // namespace mirovanti
