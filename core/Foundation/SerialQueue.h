#pragma once

#include <QString>
#include <QThread>
#include <functional>

namespace mirovanti {

// A named serial queue: one worker thread that runs posted work in order.
class SerialQueue {
public:
    explicit SerialQueue(const QString& name);
    ~SerialQueue(); // finishes posted work, then stops the thread

    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // A queue that lives as long as the process: joining its thread during
    // static destruction would wait for an event loop that no longer runs.
    // Its posted work is finished when the application object goes away,
    // before the libraries that work uses are torn down. Each name has one.
    static SerialQueue& processWide(const QString& name);

    void post(std::function<void()> work);
    // Waits until the work posted so far has run.
    void drain();
    QThread* thread() const { return m_thread; }

private:
    QThread* m_thread;
    QObject* m_context;
};

} // namespace mirovanti
