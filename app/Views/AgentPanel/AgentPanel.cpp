/*
 * Runs the window around the agent card, keeping the card inside the margin and turning
 * deactivation, Escape and presses in the margin into optional callbacks. The translucent flag,
 * fixed at construction, decides whether the margin carries a painted shadow or is masked away.
 */
#include "app/Views/AgentPanel/AgentPanel.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

namespace mirovanti {

AgentPanel::AgentPanel(bool translucent)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_translucent(translucent)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground, translucent);
    setWindowTitle(QStringLiteral("Computer Agent"));
}

QRect AgentPanel::cardRect() const
{
    return rect().adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
}

void AgentPanel::setCard(QWidget* card)
{
    // The panel owns its card and deletes the old one at once, so never pass the card it already
    // holds. The QPointer turns null if the card is deleted elsewhere.
    delete m_card.data();
    m_card = card;
    card->setParent(this);
    card->setGeometry(cardRect());
    card->show();
}

bool AgentPanel::event(QEvent* event)
{
    if (event->type() == QEvent::WindowDeactivate && deactivated)
        deactivated();
    // Activated by a click in it: the card's composer takes the keyboard.
    if (event->type() == QEvent::WindowActivate && m_card && !focusWidget())
        m_card->setFocus(Qt::ActiveWindowFocusReason);
    return QWidget::event(event);
}

void AgentPanel::keyPressEvent(QKeyEvent* event)
{
    // From a focused child, Escape arrives only if that child leaves it unaccepted.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && escaped) {
        escaped();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AgentPanel::mousePressEvent(QMouseEvent* event)
{
    if (!cardRect().contains(event->position().toPoint()) && pressedBesideCard)
        pressedBesideCard();
    QWidget::mousePressEvent(event);
}

void AgentPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (!m_translucent) {
        // Shaped to the card: what the sliding card uncovers is the card's own dark.
        painter.fillRect(rect(), QColor(14, 14, 17));
        return;
    }
    // A soft shadow: rings of falling alpha, a little lower than the card.
    const QRectF card = QRectF(cardRect()).translated(0, 6);
    constexpr int rings = 24;
    for (int ring = rings; ring > 0; --ring) {
        // The rings overlap, so the shadow darkens towards the card: alpha is 0 at ring 24 and 9
        // at ring 1. The widest spread is 26, and with the shift of 6 it reaches 32 below the
        // card, inside the margin of 34.
        const double spread = ring * (shadowMargin - 8) / double(rings);
        const double falloff = 1.0 - ring / double(rings + 1);
        painter.setBrush(QColor(0, 0, 0, int(10 * falloff * falloff)));
        painter.drawRoundedRect(
            card.adjusted(-spread, -spread, spread, spread), cardRadius + spread, cardRadius + spread);
    }
}

void AgentPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_card)
        m_card->setGeometry(cardRect());
    if (!m_translucent) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(cardRect()), cardRadius, cardRadius);
        // A mask does not follow the window's size, so each resize cuts it anew from the card's
        // rectangle.
        setMask(QRegion(shape.toFillPolygon().toPolygon()));
    }
}

} // namespace mirovanti
