#pragma once

#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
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

} // namespace mirovanti::test
