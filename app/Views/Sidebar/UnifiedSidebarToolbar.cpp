/*
 * Watches a window through an event filter and reports its title bar height from a zero-delay
 * timer, once the pending events are handled; a first report follows construction.
 */
#include "app/Views/Sidebar/UnifiedSidebarToolbar.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace mirovanti {

UnifiedSidebarToolbar::UnifiedSidebarToolbar(QWidget* window, std::function<void(double)> onTitlebarHeightChange)
    : QObject(window)
    , m_window(window)
    , m_report(std::move(onTitlebarHeightChange))
{
    window->installEventFilter(this);
    scheduleUpdate();
}

double UnifiedSidebarToolbar::titlebarHeight(const QWidget& window)
{
    if (window.isFullScreen())
        return 0;
    // A frame 828 high around content 800 high gives 28.
    return std::max(0, window.frameGeometry().height() - window.geometry().height());
}

bool UnifiedSidebarToolbar::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::WindowStateChange: scheduleUpdate(); break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

void UnifiedSidebarToolbar::scheduleUpdate()
{
    if (m_updateScheduled)
        return;
    m_updateScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the callback, so a resize caused by the report itself can schedule
        // another.
        m_updateScheduled = false;
        if (m_window && m_report)
            m_report(titlebarHeight(*m_window));
    });
}

} // namespace mirovanti
