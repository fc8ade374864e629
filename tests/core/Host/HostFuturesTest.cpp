#include "Host/HostFutures.h"

#include <gtest/gtest.h>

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
