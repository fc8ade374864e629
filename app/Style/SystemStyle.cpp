/*
 * Resolves colour roles against a palette and paints the card built from them. The light or dark
 * choice is derived from the palette passed in at each call, so callers must ask again after it
 * changes. Label levels are the window text colour at reduced opacity, and so follow a custom text
 * colour too.
 */
#include "app/Style/SystemStyle.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>

namespace mirovanti {

QColor systemColor(TintColor tint, const QPalette& palette)
{
    const bool dark = colorScheme(palette) == ColorScheme::dark;
    switch (tint) {
    case TintColor::blue: return dark ? QColor(10, 132, 255) : QColor(0, 122, 255);
    case TintColor::purple: return dark ? QColor(191, 90, 242) : QColor(175, 82, 222);
    case TintColor::pink: return dark ? QColor(255, 55, 95) : QColor(255, 45, 85);
    case TintColor::red: return dark ? QColor(255, 69, 58) : QColor(255, 59, 48);
    case TintColor::orange: return dark ? QColor(255, 159, 10) : QColor(255, 149, 0);
    case TintColor::yellow: return dark ? QColor(255, 214, 10) : QColor(255, 204, 0);
    case TintColor::green: return dark ? QColor(48, 209, 88) : QColor(40, 167, 69);
    case TintColor::teal: return dark ? QColor(64, 200, 224) : QColor(48, 176, 199);
    case TintColor::gray: return dark ? QColor(152, 152, 157) : QColor(142, 142, 147);
    }
    // Reached just for a value outside the enumeration, since every named tint returns above.
    return palette.color(QPalette::Highlight);
}

QColor labelColor(LabelLevel level, const QPalette& palette)
{
    const QColor text = palette.color(QPalette::WindowText);
    switch (level) {
    case LabelLevel::primary: return text;
    case LabelLevel::secondary: return withOpacity(text, 0.55);
    case LabelLevel::tertiary: return withOpacity(text, 0.3);
    }
    return text;
}

QColor withOpacity(QColor color, qreal opacity)
{
    // Multiplies instead of replacing: a colour already at 0.5 taken at 0.55 ends near 0.275.
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

void paintSurfaceCard(QPainter& painter, const QRectF& rect, qreal radius, const QPalette& palette, qreal edgeOpacity)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(appSurface(colorScheme(palette)));
    painter.drawRoundedRect(rect, radius, radius);
    painter.setPen(QPen(withOpacity(labelColor(LabelLevel::primary, palette), edgeOpacity), 1));
    painter.setBrush(Qt::NoBrush);
    // A 1-point pen straddles its path, so moving the path in by half a point keeps the whole line
    // inside the card. The radius shrinks by the same half, 12 to 11.5, to keep both curves
    // concentric.
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    painter.restore();
}

} // namespace mirovanti
