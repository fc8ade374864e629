/*
 * Fits a controller's web view just inside a thin rounded outline. The view is embedded in a
 * container once, at construction; after that each resize places and clips the container and tells
 * the controller the page's new width, while painting draws only the outline.
 */
#include "app/Web/WebPaneView.h"

#include "app/Style/SystemStyle.h"
#include "app/Web/WebContainerView.h"
#include "app/Web/WebController.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QWebEngineView>

namespace mirovanti {

WebPaneView::WebPaneView(WebController* controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_container(new WebContainerView(this))
{
    // The controller must not be null here, unlike in resizeEvent, which allows for one destroyed
    // since.
    m_container->embed(controller->webView());
}

WebController* WebPaneView::controller() const
{
    return m_controller;
}

void WebPaneView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // One pixel on each side is left for the outline: a pane 802 wide gives a page width of 800.
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    m_container->setGeometry(inner);
    QPainterPath rounded;
    // The mask is in the container's own coordinates, hence the origin at 0, 0. Its radius is the
    // outline's 10 less the one-pixel inset.
    rounded.addRoundedRect(QRectF(0, 0, inner.width(), inner.height()), 9, 9);
    m_container->setMask(QRegion(rounded.toFillPolygon().toPolygon()));
    if (m_controller)
        m_controller->updatePaneWidth(inner.width());
}

void WebPaneView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(withOpacity(labelColor(LabelLevel::primary, palette()), 0.09), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

} // namespace mirovanti
