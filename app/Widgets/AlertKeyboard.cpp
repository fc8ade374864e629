/*
 * An application-wide event filter watches for message boxes being hidden and, on a later pass of
 * the event loop, reactivates the window beneath if the app has no active window left.
 */
#include "app/Widgets/AlertKeyboard.h"

#include "app/Widgets/AppWindows.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>

namespace mirovanti {

namespace {

class AlertKeyboard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Hide)
            return false;
        const auto* box = qobject_cast<QMessageBox*>(watched);
        if (!box || !box->isWindow())
            return false;
        QWidget* over = box->parentWidget() ? box->parentWidget()->window() : AppWindows::shared().mainWindow();
        // Once the platform has told which window is active after the box.
        QMetaObject::invokeMethod(
            this,
            [over = QPointer<QWidget>(over)] {
                // The window may be hidden or destroyed before this queued call runs, hence the
                // guarded pointer. If another window of the app is already active, it keeps the
                // keyboard.
                if (over && over->isVisible() && !QApplication::activeWindow())
                    over->activateWindow();
            },
            Qt::QueuedConnection);
        // The filter only observes: returning false lets the box handle its own hide.
        return false;
    }
};

} // namespace

void returnKeyboardAfterAlerts(QApplication& app)
{
    app.installEventFilter(new AlertKeyboard(&app));
}

} // namespace mirovanti
