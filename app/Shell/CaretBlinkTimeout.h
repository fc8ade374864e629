#pragma once

// A text caret blinks for a while after the last key or click and then stays
// lit, as GTK's desktops do (their blink time-out, 10 s): a blink is a repaint
// twice a second for as long as a field has focus, and beside a web view each
// repaint composites the whole window. The next key or click blinks it again.

#include <QObject>
#include <QTimer>

namespace mirovanti {

class CaretBlinkTimeout : public QObject {
public:
    // Watches the application's input; nothing happens where the desktop's
    // caret does not blink at all.
    explicit CaretBlinkTimeout(int timeoutMs = 10000, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int m_flashTime;
    QTimer m_timeout;
};

} // namespace mirovanti
