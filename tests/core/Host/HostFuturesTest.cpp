#include "core/Host/HostFutures.h"

#include <QThread>
#include <gtest/gtest.h>
#include <optional>

using namespace mirovanti;

namespace {

// A host's work that was still queued when the application object went away.
template <typename T> QFuture<T> droppedHostWork()
{
    QPromise<T> promise;
    promise.start();
    return promise.future(); // the promise goes away unfulfilled
}

} // namespace

TEST(HostFutures, WorkThatEndsWithoutAResultIsCancelledNeverASuccess)
{
    EXPECT_THROW(awaitHostResult(droppedHostWork<int>()), HostError);
    EXPECT_THROW(awaitHostResult(droppedHostWork<void>()), HostError);
    EXPECT_EQ(awaitHostResult(QtFuture::makeReadyFuture(7)), 7);
    EXPECT_NO_THROW(awaitHostResult(QtFuture::makeReadyFuture()));
    EXPECT_THROW(awaitHostResult(QtFuture::makeExceptionalFuture<int>(std::make_exception_ptr(HostError::unauthorized()))),
                 HostError);
}

TEST(HostFutures, WorkAQueueDropsUnrunFailsAsCancelledThroughAFailureHandler)
{
    std::optional<QFuture<int>> dropped;
    std::optional<QFuture<int>> handled;
    {
        // A queue whose thread has ended drops what is posted to it, as the
        // process-wide queues do with work posted after the application object went away.
        SerialQueue queue(QStringLiteral("dropping-queue"));
        queue.post([] { QThread::currentThread()->quit(); });
        ASSERT_TRUE(queue.thread()->wait(QDeadlineTimer(30000)));
        dropped = runOnQueue(queue, [] { return 7; });
        handled = dropped->then([](int value) { return value; }).onFailed([] { return -1; });
    }
    ASSERT_TRUE(dropped->isFinished());
    EXPECT_THROW(awaitHostResult(*dropped), HostError);
    EXPECT_EQ(awaitHostResult(*handled), -1);
}
