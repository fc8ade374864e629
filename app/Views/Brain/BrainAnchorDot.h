#pragma once

#include <QColor>
#include <QPointF>

class QPainter;

namespace mirovanti {

// The dot where a region's leader line starts: a surface-coloured disc, a
// white ring and the region colour at the centre, with a glow of that colour;
// larger and brighter while its kind is hovered (`light` 1; 0 at rest, in
// between while it changes).
struct BrainAnchorDot {
    static void paint(QPainter& painter, QPointF centre, const QColor& color, qreal light, const QColor& surface);
};

} // namespace mirovanti
