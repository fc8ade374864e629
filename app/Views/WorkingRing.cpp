/*
 * Draws a faint full circle with an arc over it, whose start follows an angle that an endless
 * animation takes from 0 to 360 degrees. Each step stores the angle and asks for a repaint; hiding
 * the widget stops the steps.
 */
#include "Views/WorkingRing.h"

#include <QConicalGradient>
#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

namespace mirovanti {

WorkingRing::WorkingRing(QColor tint, qreal diameter, qreal lineWidth, QWidget* parent)
    : QWidget(parent)
    , m_tint(std::move(tint))
    , m_lineWidth(lineWidth)
    , m_spin(new QVariantAnimation(this))
{
    // Rounded up so that a fractional diameter still fits: 14.2 gives a square of 15 pixels.
    const int side = int(std::ceil(diameter));
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(360.0);
    m_spin->setDuration(1100);
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_angle = value.toReal();
        update();
    });
}

void WorkingRing::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_spin->start();
}

void WorkingRing::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_spin->stop();
}

void WorkingRing::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so half its width comes off each side: a 16-pixel widget with
    // a 2-pixel line gets a path 14 wide.
    const QRectF ring = QRectF(rect()).adjusted(m_lineWidth / 2, m_lineWidth / 2, -m_lineWidth / 2, -m_lineWidth / 2);
    QColor faint = m_tint;
    faint.setAlphaF(0.22);
    painter.setPen(QPen(faint, m_lineWidth));
    painter.drawEllipse(ring);
    // The light: a conic fade ending in a bright head that turns with the angle.
    QConicalGradient light(ring.center(), -m_angle);
    QColor clear = m_tint;
    clear.setAlphaF(0);
    light.setColorAt(0.0, m_tint);
    light.setColorAt(0.35, clear);
    light.setColorAt(1.0, clear);
    painter.setPen(QPen(QBrush(light), m_lineWidth, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(ring, int(-m_angle * 16), -int(0.35 * 360 * 16));
}

} // namespace mirovanti
