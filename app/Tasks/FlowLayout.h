#pragma once

// The arithmetic of a flow row: children side by side in their ideal sizes,
// wrapping onto a new line when the next one would cross the right edge.

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <optional>
#include <vector>

namespace mirovanti {

// The size the row needs: the proposed width when there is one (children
// wrap against it), else one line's width with a gap after every child.
QSizeF flowMeasure(const std::vector<QSizeF>& sizes, qreal spacing, std::optional<qreal> width);
// The top-leading corner of each child, wrapping against the bounds' right edge.
std::vector<QPointF> flowPlace(const std::vector<QSizeF>& sizes, qreal spacing, const QRectF& bounds);

} // namespace mirovanti
