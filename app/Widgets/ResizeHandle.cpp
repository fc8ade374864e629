/*
 * Turns mouse drags into horizontal steps for a callback. A press stores the pointer's position,
 * each move reports the difference and stores the new one, and the release ends the drag.
 */
#include "app/Widgets/ResizeHandle.h"

#include "app/Style/SystemStyle.h"

#include <QMouseEvent>
#include <QPainter>

namespace mirovanti {

ResizeHandle::ResizeHandle(std::function<void(double dx)> onDrag, bool showsLine, QWidget* parent)
    : QWidget(parent)
    , m_onDrag(std::move(onDrag))
    , m_showsLine(showsLine)
{
    setFixedWidth(stripWidth);
    setCursor(Qt::SizeHorCursor);
}

void ResizeHandle::paintEvent(QPaintEvent*)
{
    if (!m_showsLine)
        return;
    QPainter painter(this);
    painter.fillRect(
        QRectF(width() / 2.0 - 0.5, 0, 1, height()), withOpacity(labelColor(LabelLevel::primary, palette()), 0.09));
}

void ResizeHandle::mousePressEvent(QMouseEvent* event)
{
    // Global, since the strip may itself move while dragging, which would distort local positions.
    // Pressed at 100, then moved to 104 and 103, it reports 4 and -1.
    m_lastX = event->globalPosition().x();
}

void ResizeHandle::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_lastX)
        return;
    const double x = event->globalPosition().x();
    const double dx = x - *m_lastX;
    m_lastX = x;
    if (dx != 0)
        m_onDrag(dx);
}

void ResizeHandle::mouseReleaseEvent(QMouseEvent*)
{
    m_lastX.reset();
}

} // namespace mirovanti
