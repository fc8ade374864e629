/*
 * Draws a faint ring with a quarter arc that turns once in 900 ms. Showing the widget starts the
 * animation and hiding it stops it, so a hidden one asks for no repaints.
 */
#include "app/Widgets/Spinner.h"

#include "app/Style/SystemStyle.h"

#include <QPainter>
#include <QVariantAnimation>

namespace mirovanti {

Spinner::Spinner(int side, QWidget* parent)
    : QWidget(parent)
    , m_turn(new QVariantAnimation(this))
{
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(360.0);
    m_turn->setDuration(900);
    // Repeats until stopped; 360 looks like 0, so the restart does not jump.
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void Spinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_turn->start();
}

void Spinner::hideEvent(QHideEvent* event)
{
    m_turn->stop();
    QWidget::hideEvent(event);
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A side of 16 gives a pen of 2; below 12 it stays at 1.5.
    const qreal pen = std::max(1.5, width() / 8.0);
    const QRectF ring = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    const QColor ink = labelColor(LabelLevel::secondary, palette());
    painter.setPen(QPen(withOpacity(ink, 0.25), pen));
    painter.drawEllipse(ring);
    painter.setPen(QPen(ink, pen, Qt::SolidLine, Qt::RoundCap));
    // Angles are in sixteenths of a degree and grow counterclockwise, so the minus turns the arc
    // clockwise.
    painter.drawArc(ring, int(-m_turn->currentValue().toDouble() * 16), 90 * 16);
}

} // namespace mirovanti
