/*
 * Gives two Bézier easing curves and a graphics effect that draws its source through a pixmap with
 * an opacity, a shift and a scale. setFrame stores the values and asks for a repaint; draw then
 * reads them.
 */
#include "app/Views/Meet/MeetEntrance.h"

#include <QPainter>

namespace mirovanti {

QEasingCurve meetEntranceCurve()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.22, 1), QPointF(0.36, 1), QPointF(1, 1));
    return curve;
}

QEasingCurve meetEaseOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

void MeetEntranceEffect::setFrame(qreal opacity, QPointF shift, qreal scale)
{
    if (opacity == m_opacity && shift == m_shift && scale == m_scale)
        return;
    m_opacity = opacity;
    m_shift = shift;
    m_scale = scale;
    // Comes after m_shift is stored, since boundingRectFor reads it: stale bounds would cut the
    // shifted picture.
    updateBoundingRect();
    update();
}

QRectF MeetEntranceEffect::boundingRectFor(const QRectF& rect) const
{
    // Room for both places: 100 wide at x 0, shifted by 8, gives 108 from x 0.
    return rect.united(rect.translated(m_shift));
}

void MeetEntranceEffect::draw(QPainter* painter)
{
    if (m_opacity <= 0)
        return;
    QPoint offset;
    const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
    painter->save();
    painter->setOpacity(painter->opacity() * m_opacity);
    painter->translate(m_shift);
    if (m_scale != 1) {
        const QPointF centre = sourceBoundingRect(Qt::LogicalCoordinates).center();
        painter->translate(centre);
        painter->scale(m_scale, m_scale);
        painter->translate(-centre);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
    }
    painter->drawPixmap(offset, picture);
    painter->restore();
}

} // namespace mirovanti
