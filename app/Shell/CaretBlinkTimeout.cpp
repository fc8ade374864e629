#include "app/Shell/CaretBlinkTimeout.h"

#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>

namespace mirovanti {

CaretBlinkTimeout::CaretBlinkTimeout(int timeoutMs, QObject* parent)
    : QObject(parent)
    , m_flashTime(QGuiApplication::styleHints()->cursorFlashTime())
{
    if (m_flashTime <= 0)
        return;
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(timeoutMs);
    // A flash time of none is Qt's solid caret: the text fields stop their blink at once, the caret lit.
    connect(&m_timeout, &QTimer::timeout, this, [] { QGuiApplication::styleHints()->setCursorFlashTime(0); });
    m_timeout.start();
    qApp->installEventFilter(this);
}

bool CaretBlinkTimeout::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::FocusIn:
        if (!m_timeout.isActive())
            QGuiApplication::styleHints()->setCursorFlashTime(m_flashTime);
        m_timeout.start();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace mirovanti
