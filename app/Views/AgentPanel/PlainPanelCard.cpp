/*
 * Paints a dark rounded card with a faint light outline over the whole widget, in fixed colours
 * that ignore the palette.
 */
#include "app/Views/AgentPanel/PlainPanelCard.h"

#include "app/Views/AgentPanel/AgentPanel.h"

#include <QPainter>

namespace mirovanti {

PlainPanelCard::PlainPanelCard(QWidget* parent)
    : QWidget(parent)
{
}

void PlainPanelCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, the one-pixel outline falls wholly inside the widget.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(QColor(255, 255, 255, 18), 1));
    painter.setBrush(QColor(14, 14, 17));
    painter.drawRoundedRect(card, AgentPanel::cardRadius, AgentPanel::cardRadius);
}

} // namespace mirovanti
