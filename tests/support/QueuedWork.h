#pragma once

#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QThreadPool>
#include <QTimer>
#include <memory>

namespace mirovanti::test {

// Runs this thread's event loop until the calls queued on it before now have run:
// one queued now comes after them, so a check made once it ran sees what they did.
inline bool waitForQueuedCalls()
{
    const auto reached = std::make_shared<bool>(false);
    QTimer::singleShot(0, QCoreApplication::instance(), [reached] { *reached = true; });
    return waitUntil([&] { return *reached; });
}

// Waits until the shared thread pool has no work left, then until what that work
// handed back to this thread has run.
inline bool waitForBackgroundWork()
{
    return QThreadPool::globalInstance()->waitForDone(eventTimeoutMs) && waitForQueuedCalls();
}

// Occupies every worker of a pool (the shared one unless told) until released: work started meanwhile waits
// behind it, however the threads are scheduled. Releasing waits until every worker is past the gate, so none
// is left to take a permit from a gate that is gone.
class ThreadPoolHold {
public:
    explicit ThreadPoolHold(QThreadPool& pool = *QThreadPool::globalInstance())
        : m_workers(pool.maxThreadCount())
    {
        for (int worker = 0; worker < m_workers; ++worker)
            pool.start([this] {
                m_gate.acquire();
                m_passed.release();
            });
    }
    ThreadPoolHold(const ThreadPoolHold&) = delete;
    ThreadPoolHold& operator=(const ThreadPoolHold&) = delete;
    ~ThreadPoolHold()
    {
        release();
        m_passed.acquire(m_workers);
    }

    bool release()
    {
        open();
        return waitUntil([this] { return m_passed.available() == m_workers; });
    }

    // Lets the workers go without running this thread's events: what the work behind them hands back to this
    // thread waits until the test runs them.
    void open()
    {
        if (!m_released)
            m_gate.release(m_workers);
        m_released = true;
    }

private:
    const int m_workers;
    QSemaphore m_gate;
    QSemaphore m_passed;
    bool m_released = false;
};

} // namespace mirovanti::test
