/*
 * Draws a side panel's one-unit-high rule by filling the whole widget with the primary colour at
 * 0.1 times the constructor's opacity: 0.5 gives 0.05.
 */
#include "app/Widgets/PanelDivider.h"

#include "app/Style/SystemStyle.h"

#include <QPainter>

namespace mirovanti {

PanelDivider::PanelDivider(qreal opacity, QWidget* parent)
    : QWidget(parent)
    , m_opacity(opacity)
{
    setFixedHeight(1);
}

void PanelDivider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), withOpacity(labelColor(LabelLevel::primary, palette()), 0.1 * m_opacity));
}

} // namespace mirovanti
