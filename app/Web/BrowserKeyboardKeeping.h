#pragma once

#include "core/Foundation/Json.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

namespace mirovanti {

// Whether the person pressed a key or a mouse button while a command's page
// could still take the focus.
class BrowserKeyboardActivity : public QObject {
    Q_OBJECT
public:
    bool receivedInput = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

namespace BrowserBridge {

// Runs the request and gives the keyboard focus back to the control that had
// it (the message box, a terminal) when a page took it, at once and again
// 0.7 s later unless the person pressed a key or a button meanwhile. Focus
// that was in a page is left alone.
QFuture<Json> keepingKeyboardWhereItWas(const std::function<QFuture<Json>()>& request);
// A web view, or a widget inside one.
bool isPage(const QWidget* widget);
// Takes the focus back from a page of the window, never from another control.
void restore(QWidget* responder, QWidget* window);

} // namespace BrowserBridge
} // namespace mirovanti
