/*
 * Turns enter and leave events into one hover state, repainting and signalling only when it really
 * changes, and takes its size from the layout inside it when there is one.
 */
#include "app/Widgets/HoverButton.h"

#include <QLayout>

namespace mirovanti {

HoverButton::HoverButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
}

QSize HoverButton::sizeHint() const
{
    return layout() ? layout()->sizeHint() : QSize(24, 24);
}

// Deliberately empty: QAbstractButton leaves paintEvent pure virtual.
void HoverButton::paintEvent(QPaintEvent*)
{
}

void HoverButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    setHovering(true);
}

void HoverButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    setHovering(false);
}

void HoverButton::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    update();
    Q_EMIT hoveringChanged(hovering);
}

} // namespace mirovanti
