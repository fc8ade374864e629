/*
 * Paints one dot in layers around a moved and scaled origin: the glow, a translucent disc, the
 * ring and the coloured centre. `light` drives the size, the glow and the ring's opacity together.
 */
#include "app/Views/Brain/BrainAnchorDot.h"

#include <QPainter>
#include <QRadialGradient>

namespace mirovanti {

void BrainAnchorDot::paint(QPainter& painter, QPointF centre, const QColor& color, qreal light, const QColor& surface)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(centre);
    // Runs from 1 to 1.25 and scales all radii below, so the disc of 7 grows to 8.75.
    const qreal scale = 1 + 0.25 * light;
    painter.scale(scale, scale);

    // The shadow: the colour fading out from the disc's edge.
    const qreal shadow = 3 + 3 * light;
    QColor glow = color;
    glow.setAlphaF(float(0.4 + 0.5 * light));
    QColor clear = color;
    clear.setAlphaF(0);
    QRadialGradient halo(QPointF(), 7 + shadow);
    halo.setColorAt(0, glow);
    // At rest the halo's radius is 10 and the glow keeps its strength up to 0.7 of it, the disc's
    // edge.
    halo.setColorAt(7 / (7 + shadow), glow);
    halo.setColorAt(1, clear);
    painter.setPen(Qt::NoPen);
    painter.setBrush(halo);
    painter.drawEllipse(QPointF(), 7 + shadow, 7 + shadow);

    QColor disc = surface;
    disc.setAlphaF(0.8f);
    painter.setBrush(disc);
    painter.drawEllipse(QPointF(), 7, 7);
    QColor ring = Qt::white;
    ring.setAlphaF(float(0.85 + 0.15 * light));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(ring, 1.5));
    painter.drawEllipse(QPointF(), 5.5, 5.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QPointF(), 3, 3);
    painter.restore();
}

} // namespace mirovanti
