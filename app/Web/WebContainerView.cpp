#include "app/Web/WebContainerView.h"

namespace mirovanti {

WebContainerView::WebContainerView(QWidget* parent)
    : QWidget(parent)
{
}

WebContainerView::~WebContainerView()
{
    // The controller owns the view; it must not go with this container.
    release(m_hosted);
}

void WebContainerView::release(QWidget* view)
{
    if (!view || view->parentWidget() != this)
        return;
    view->hide();
    view->setParent(nullptr);
}

void WebContainerView::embed(QWidget* view)
{
    if (!view || (view == m_hosted && view->parentWidget() == this))
        return;
    if (m_hosted != view)
        release(m_hosted);
    view->setParent(this);
    view->setGeometry(rect());
    view->show();
    m_hosted = view;
}

void WebContainerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_hosted && window()->isVisible() && isVisible())
        embed(m_hosted);
}

void WebContainerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_hosted && m_hosted->parentWidget() == this)
        m_hosted->setGeometry(rect());
}

} // namespace mirovanti
