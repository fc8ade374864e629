/*
 * Boils the state of the application and of one window down to a single flag. Events and signals
 * from either end in schedule(), which queues evaluate(), and that announces the flag only when it
 * differs from the last value.
 */
#include "app/Views/Brain/BrainWindowActivity.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace mirovanti {

BrainWindowActivity::BrainWindowActivity(QWidget* watched) : QObject(watched), m_watched(watched)
{
    m_watched->installEventFilter(this);
    // These two application-wide connections must stay first in the list: attach() drops whatever
    // lies beyond the first two.
    m_connections.push_back(connect(qApp, &QGuiApplication::applicationStateChanged, this, &BrainWindowActivity::schedule));
    m_connections.push_back(connect(qApp, &QGuiApplication::focusWindowChanged, this, &BrainWindowActivity::schedule));
    attach();
}

bool BrainWindowActivity::eventFilter(QObject* object, QEvent* event)
{
    if (object == m_watched) {
        // A widget may have no window handle until it is shown, so Show tries again.
        if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
            attach();
    } else if (object == m_window) {
        switch (event->type()) {
        case QEvent::Expose:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowStateChange:
        case QEvent::ActivationChange: schedule(); break;
        default: break;
        }
    }
    return false;
}

// Moves the watch to the widget's current top-level window; the
// application-wide connections stay, the window's are replaced.
void BrainWindowActivity::attach()
{
    QWindow* window = m_watched->window()->windowHandle();
    if (window != m_window) {
        // The pointer clears itself when the window is destroyed, and then no filter is left to
        // remove.
        if (m_window)
            m_window->removeEventFilter(this);
        while (m_connections.size() > 2) {
            disconnect(m_connections.back());
            m_connections.pop_back();
        }
        m_window = window;
        if (window) {
            window->installEventFilter(this);
            m_connections.push_back(connect(window, &QWindow::windowStateChanged, this, &BrainWindowActivity::schedule));
            m_connections.push_back(connect(window, &QWindow::visibleChanged, this, &BrainWindowActivity::schedule));
        }
    }
    schedule();
}

void BrainWindowActivity::schedule()
{
    // Several signals in one turn queue several evaluations; the later ones find nothing changed
    // and stay silent.
    QMetaObject::invokeMethod(this, &BrainWindowActivity::evaluate, Qt::QueuedConnection);
}

void BrainWindowActivity::evaluate()
{
    const bool active = m_window && QGuiApplication::applicationState() == Qt::ApplicationActive && m_window->isActive()
        && !(m_window->windowStates() & Qt::WindowMinimized) && m_window->isExposed();
    if (active == m_active)
        return;
    m_active = active;
    Q_EMIT activeChanged(active);
}

} // namespace mirovanti
