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

// Occupies every worker of the pool (the shared one unless told) until the gate is released as many
// times as this returns: work started meanwhile waits behind it, however the threads are scheduled.
inline int holdThreadPool(QSemaphore& gate, QThreadPool& pool = *QThreadPool::globalInstance())
{
    const int workers = pool.maxThreadCount();
    for (int worker = 0; worker < workers; ++worker)
        pool.start([&gate] { gate.acquire(); });
    return workers;
}

} // namespace mirovanti::test
