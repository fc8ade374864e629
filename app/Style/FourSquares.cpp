/*
 * Builds one path of four squares, each 7 units wide with corners of radius 1.6, spanning 3 to 21
 * with a gap of 4.
 */
#include "app/Style/FourSquares.h"

#include <QRectF>

namespace mirovanti {

QPainterPath fourSquaresPath(const QRectF& rect)
{
    const qreal unit = rect.width() / 24;
    QPainterPath path;
    for (const QPointF corner : {QPointF(3, 3), QPointF(14, 3), QPointF(3, 14), QPointF(14, 14)})
        path.addRoundedRect(QRectF(corner * unit, QSizeF(7, 7) * unit), 1.6 * unit, 1.6 * unit);
    return path;
}

} // namespace mirovanti
