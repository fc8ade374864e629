/*
 * Gives the keyboard back after a browser command whose page took the focus.
 * `keepingKeyboardWhereItWas` notes the focused control, runs the request and calls `restore` when
 * the answer arrives. An application-wide event filter then watches for input until a timer
 * decides on a second `restore`; the answer does not wait for that.
 */
#include "app/Web/BrowserKeyboardKeeping.h"

#include "core/Foundation/ReceivedFuture.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWebEngineView>

namespace mirovanti {

bool BrowserKeyboardActivity::eventFilter(QObject* watched, QEvent* event)
{
    // Only notes the input; the event still travels on to its receiver.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress)
        receivedInput = true;
    return QObject::eventFilter(watched, event);
}

namespace BrowserBridge {

namespace {

constexpr int lateFocusMs = 700;

} // namespace

bool isPage(const QWidget* widget)
{
    for (const QWidget* view = widget; view; view = view->parentWidget())
        if (qobject_cast<const QWebEngineView*>(view))
            return true;
    return false;
}

void restore(QWidget* responder, QWidget* window)
{
    if (!responder || !window)
        return;
    QWidget* focused = window->focusWidget();
    // Without a focused widget `isPage` is false, so nothing is taken back then either.
    if (focused == responder || !isPage(focused) || responder->window() != window)
        return;
    responder->setFocus(Qt::OtherFocusReason);
}

QFuture<Json> keepingKeyboardWhereItWas(const std::function<QFuture<Json>()>& request)
{
    // Noted before `request()` runs, since the request itself may move the focus.
    const QPointer<QWidget> window = QApplication::activeWindow();
    const QPointer<QWidget> responder = window ? window->focusWidget() : nullptr;
    const bool wasPage = isPage(responder);
    return receivedBy(QCoreApplication::instance(), request())
        .then(QCoreApplication::instance(), [window, responder, wasPage](Json answer) {
            if (wasPage || !window || !responder)
                return answer;
            restore(responder, window);
            auto* activity = new BrowserKeyboardActivity;
            activity->setParent(qApp);
            qApp->installEventFilter(activity);
            QTimer::singleShot(lateFocusMs, Qt::PreciseTimer, activity, [activity, window, responder] {
                if (!activity->receivedInput)
                    restore(responder, window);
                // Destroying the object also removes its event filter.
                activity->deleteLater();
            });
            return answer;
        });
}

} // namespace BrowserBridge
} // namespace mirovanti
