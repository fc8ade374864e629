/*
 * Fills the widget's rectangle, its corners rounded by the constructor's radius, with a faint wash
 * of the primary colour, taken from the palette at each paint so that it follows light and dark.
 */
#include "app/Widgets/PanelSurface.h"

#include "app/Style/SystemStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace mirovanti {

PanelSurface::PanelSurface(qreal cornerRadius, QWidget* parent)
    : QWidget(parent)
    , m_cornerRadius(cornerRadius)
{
}

void PanelSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
    painter.fillPath(shape, withOpacity(labelColor(LabelLevel::primary, palette()), 0.035));
}

} // namespace mirovanti
