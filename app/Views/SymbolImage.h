#pragma once

#include <QColor>
#include <QPixmap>

namespace mirovanti {

// A system symbol by its name ("lock.shield"): a packaged SVG drawn at a point
// size in one colour, sharp at the screen's pixel ratio. Empty when the
// program has no symbol of that name.
QPixmap symbolPixmap(const QString& name, int pointSize, const QColor& color, qreal devicePixelRatio = 1);

} // namespace mirovanti
