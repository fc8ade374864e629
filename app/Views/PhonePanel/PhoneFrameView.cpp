/*
 * Shows a drawn phone with a live content widget on its screen, leaving geometry and drawing to
 * PhoneFrame. setLook() stores the look that placement, size hint and painting all read, and a
 * timer repaints the phone while it is visible.
 */
#include "app/Views/PhonePanel/PhoneFrameView.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace mirovanti {

PhoneFrameView::PhoneFrameView(QWidget* content, QWidget* parent)
    : QWidget(parent)
    , m_content(content)
{
    if (content)
        content->setParent(this);
    m_clock.setInterval(30000);
    // A tick only repaints; paintEvent asks for the clock's text anew each time.
    connect(&m_clock, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

QSize PhoneFrameView::sizeHint() const
{
    const QSizeF size = PhoneFrame::frameSize(m_look.device, m_look.scale);
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

void PhoneFrameView::setLook(const Look& look)
{
    const bool resized = look.device != m_look.device || look.scale != m_look.scale;
    // Showing or hiding the chrome moves the content but leaves the frame's size alone, so no
    // resize event would place it.
    const bool moved = resized || look.showsChrome != m_look.showsChrome;
    m_look = look;
    if (resized)
        updateGeometry();
    if (moved)
        placeContent();
    update();
}

void PhoneFrameView::placeContent()
{
    if (!m_content)
        return;
    const QRectF screen = PhoneFrame::screenRect(m_look);
    const QRect placed = PhoneFrame::contentRect(m_look).toRect();
    m_content->setGeometry(placed);
    // The content ends at the screen's rounded corners.
    QPainterPath shape;
    const double corner = m_look.scale * m_look.device.screenCorner;
    // Measured from the rounded position, so the curve stays on the drawn screen.
    shape.addRoundedRect(screen.translated(-placed.topLeft()), corner, corner);
    m_content->setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void PhoneFrameView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeContent();
}

void PhoneFrameView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_clock.start();
}

void PhoneFrameView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_clock.stop();
}

void PhoneFrameView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PhoneFrame::paint(painter, m_look, PhoneFrame::clockText());
}

} // namespace mirovanti
