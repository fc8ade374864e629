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

    void post(std::function<void()> work);
    QThread* thread() const { return m_thread; }

private:
    QThread* m_thread;
    QObject* m_context;
};

} // namespace mirovanti
