#pragma once

#include <QEasingCurve>
#include <QGraphicsEffect>

namespace mirovanti {

// The curve the meeting views enter on: control points (0.22, 1) and (0.36, 1).
QEasingCurve meetEntranceCurve();
// The standard ease-out: control points (0, 0) and (0.58, 1).
QEasingCurve meetEaseOut();

// Draws a widget faded, shifted and scaled about its centre while it comes in.
// Set only for the length of an entrance: at rest the widget paints itself.
class MeetEntranceEffect : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;
    void setFrame(qreal opacity, QPointF shift, qreal scale = 1);
    qreal opacity() const { return m_opacity; }
    QPointF shift() const { return m_shift; }
    qreal scale() const { return m_scale; }
    QRectF boundingRectFor(const QRectF& rect) const override;

protected:
    void draw(QPainter* painter) override;

private:
    qreal m_opacity = 1;
    QPointF m_shift;
    qreal m_scale = 1;
};

} // namespace mirovanti
