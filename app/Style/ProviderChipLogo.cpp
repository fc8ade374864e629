#include "app/Style/ProviderChipLogo.h"

#include <QPainter>
#include <QPalette>
#include <QPainterPath>
#include <QtMath>
#include <cmath>

namespace mirovanti {

void ProviderChipLogo::paint(QPainter& painter, const QRectF& square, HarnessProvider provider,
                             const QPalette& palette)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF c = square.center();
    const qreal r = square.width() / 2;
    const bool dark = palette.color(QPalette::Window).lightness() < 128;
    switch (provider) {
    case HarnessProvider::claude: {
        // A sunburst of twelve tapered rays.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(217, 119, 87));
        for (int i = 0; i < 12; ++i) {
            const qreal a = qDegreesToRadians(i * 30.0);
            const qreal length = (i % 2 ? 0.78 : 0.95) * r;
            const QPointF tip(c.x() + std::cos(a) * length, c.y() + std::sin(a) * length);
            const QPointF side(-std::sin(a) * r * 0.11, std::cos(a) * r * 0.11);
            QPainterPath ray;
            ray.moveTo(c + side);
            ray.lineTo(tip);
            ray.lineTo(c - side);
            ray.closeSubpath();
            painter.drawPath(ray);
        }
        break;
    }
    case HarnessProvider::codex: {
        // A rounded hexagon with a prompt caret.
        painter.setPen(Qt::NoPen);
        painter.setBrush(dark ? QColor(235, 235, 240) : QColor(24, 24, 27));
        QPainterPath hexagon;
        for (int i = 0; i < 6; ++i) {
            const qreal a = qDegreesToRadians(60.0 * i - 90);
            const QPointF p(c.x() + std::cos(a) * r * 0.95, c.y() + std::sin(a) * r * 0.95);
            i == 0 ? hexagon.moveTo(p) : hexagon.lineTo(p);
        }
        hexagon.closeSubpath();
        painter.drawPath(hexagon);
        QPen caret(dark ? QColor(24, 24, 27) : QColor(Qt::white), std::max(1.0, r * 0.16), Qt::SolidLine,
                   Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(caret);
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(QPolygonF({c + QPointF(-r * 0.38, -r * 0.3), c + QPointF(-r * 0.08, 0),
                                        c + QPointF(-r * 0.38, r * 0.3)}));
        painter.drawLine(c + QPointF(r * 0.05, r * 0.3), c + QPointF(r * 0.4, r * 0.3));
        break;
    }
    case HarnessProvider::gemini: {
        // A four-pointed star in a blue to violet sweep.
        QPainterPath star;
        star.moveTo(c.x(), c.y() - r);
        star.quadTo(c, QPointF(c.x() + r, c.y()));
        star.quadTo(c, QPointF(c.x(), c.y() + r));
        star.quadTo(c, QPointF(c.x() - r, c.y()));
        star.quadTo(c, QPointF(c.x(), c.y() - r));
        QLinearGradient sweep(square.topLeft(), square.bottomRight());
        sweep.setColorAt(0, QColor(66, 133, 244));
        sweep.setColorAt(1, QColor(155, 114, 203));
        painter.setPen(Qt::NoPen);
        painter.setBrush(sweep);
        painter.drawPath(star);
        break;
    }
    }
    painter.restore();
}

} // namespace mirovanti
