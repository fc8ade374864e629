#pragma once

#include <QPainterPath>

class QRectF;

namespace mirovanti {

// The design canvas's mark: four rounded squares on a grid of 24 units, the
// unit set by the rectangle's width (meant for square frames at the origin).
QPainterPath fourSquaresPath(const QRectF& rect);

} // namespace mirovanti
