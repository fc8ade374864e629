#include "app/Web/PageDrawn.h"

#include <QEvent>
#include <QWidget>

namespace mirovanti {

PageDrawn::PageDrawn(std::function<void()> drawn, QObject* parent)
    : QObject(parent)
    , m_onDrawn(std::move(drawn))
{
}

void PageDrawn::watch(QWidget* view)
{
    if (view != m_view) {
        if (m_view)
            m_view->removeEventFilter(this);
        m_view = view;
        if (view)
            view->installEventFilter(this);
    }
    // The drawing widget is made once the view is shown, and anew for a new render process.
    QWidget* surface = view ? view->focusProxy() : nullptr;
    if (surface != m_surface) {
        if (m_surface)
            m_surface->removeEventFilter(this);
        m_surface = surface;
        if (surface)
            surface->installEventFilter(this);
    }
}

void PageDrawn::loadBegan() { m_drawn = false; }

bool PageDrawn::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view && (event->type() == QEvent::Show || event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished))
        watch(m_view);
    else if (watched == m_surface && event->type() == QEvent::Paint && !m_drawn) {
        m_drawn = true;
        m_onDrawn();
    }
    return false;
}

} // namespace mirovanti
