#pragma once

#include <QObject>
#include <functional>

class QTimer;

namespace mirovanti {

// One pending step after a pause: starting again replaces it, cancelling
// drops it. Its timer runs only while a step is pending.
class HoverDelay : public QObject {
public:
    explicit HoverDelay(int milliseconds, QObject* parent = nullptr);

    int milliseconds() const { return m_milliseconds; }
    bool isPending() const;
    void start(std::function<void()> step);
    void cancel();
    // Runs the pending step now, as the pause ending would (tests).
    void fire();

private:
    int m_milliseconds;
    QTimer* m_timer;
    std::function<void()> m_step;
};

} // namespace mirovanti
