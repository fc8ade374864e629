/*
 * Catches the first paint after a load by filtering the events of a view and of its focus proxy,
 * looking the proxy up again whenever the view is shown or gains a child.
 */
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
    follow(m_view, view);
    // The drawing widget is made once the view is shown, and anew for a new render process.
    follow(m_surface, view ? view->focusProxy() : nullptr);
}

void PageDrawn::follow(QPointer<QWidget>& watched, QWidget* widget)
{
    if (widget == watched)
        return;
    if (watched)
        watched->removeEventFilter(this);
    watched = widget;
    if (widget)
        widget->installEventFilter(this);
}

void PageDrawn::loadBegan() { m_drawn = false; }

bool PageDrawn::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view && (event->type() == QEvent::Show || event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished))
        watch(m_view);
    else if (watched == m_surface && event->type() == QEvent::Paint && !m_drawn) {
        // Set before the callback, so a callback that leads to loadBegan() leaves the next paint
        // armed.
        m_drawn = true;
        m_onDrawn();
    }
    // The widgets still handle their own events.
    return false;
}

} // namespace mirovanti
