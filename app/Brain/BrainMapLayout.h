#pragma once

#include "app/Brain/BrainGeometry.h"

#include <QSizeF>

namespace mirovanti {

// Fits the brain picture and the six callout cards into the map's area: cards
// in a column on each side when the area is wide, in a row above and below
// when it is tall.
struct BrainMapLayout {
    QSizeF size;

    // Wide only when more than 2.1 times as wide as high.
    bool wide() const { return size.width() > 2.1 * size.height(); }
    // Where the picture is centred.
    QRectF pictureArea() const;
    BrainTransform transform() const;
    QRectF card(ThreadKind kind) const;
    // Where a kind's leader line meets its card: the edge facing the picture.
    QPointF leaderEnd(ThreadKind kind) const;
    // From the region's callout anchor to its card, in two straight
    // segments; empty when the geometry lacks the region.
    QPainterPath leader(ThreadKind kind, const BrainGeometry& geometry) const;
};

} // namespace mirovanti
