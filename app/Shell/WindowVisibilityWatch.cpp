/*
 * Keeps one yes-or-no answer about the app's windows and reports its changes. Window events and
 * application state changes only queue a recheck on the event loop; the recheck reads the windows
 * afresh and calls back when the answer differs from the stored one.
 */
#include "app/Shell/WindowVisibilityWatch.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

namespace mirovanti {

WindowVisibilityWatch::WindowVisibilityWatch(std::function<void(bool)> changed, QObject* parent)
    : QObject(parent)
    , m_changed(std::move(changed))
    , m_visible(anyWindowVisible())
{
    // On the application object the filter sees the events of every window, those made later
    // included.
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &WindowVisibilityWatch::recheckLater);
    m_changed(m_visible);
}

bool WindowVisibilityWatch::anyWindowVisible()
{
    for (const QWindow* window : QGuiApplication::topLevelWindows())
        if (window->isVisible() && window->isExposed() && !(window->windowStates() & Qt::WindowMinimized))
            return true;
    return false;
}

bool WindowVisibilityWatch::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Expose:
    case QEvent::WindowStateChange:
        recheckLater();
        break;
    default:
        break;
    }
    // The base class returns false, so watched events still reach their receivers.
    return QObject::eventFilter(watched, event);
}

// A window's state settles after the event that announces it: read it once
// the events of this turn are through, however many came.
void WindowVisibilityWatch::recheckLater()
{
    if (m_recheckPending)
        return;
    m_recheckPending = true;
    QTimer::singleShot(0, this, &WindowVisibilityWatch::recheck);
}

void WindowVisibilityWatch::recheck()
{
    // Cleared before the callback, so a window event that the callback itself causes can queue
    // another recheck.
    m_recheckPending = false;
    const bool visible = anyWindowVisible();
    if (visible == m_visible)
        return;
    m_visible = visible;
    m_changed(visible);
}

} // namespace mirovanti
