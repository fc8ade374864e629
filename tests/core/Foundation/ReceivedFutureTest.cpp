/*
 * Runs work on the thread pool or through a promise and checks how receivedBy() passes its result,
 * failure or cancellation on to continuations. Those tied to a receiver run on its thread, here
 * the test's own, so the tests keep that thread's events moving while they wait. Two tests hold
 * the work at a semaphore to fix whether the receiver or the work goes first; the last one lets
 * them race over many rounds.
 */
#include "core/Foundation/ReceivedFuture.h"

#include "tests/support/QueuedWork.h"
#include "tests/support/TestEnvironment.h"

#include <QPointer>
#include <QSemaphore>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

using namespace mirovanti;

namespace {

// The continuations run on the very thread that waits here, so a blocking waitForFinished() would
// keep them from ever running.
bool ended(const QFuture<int>& future)
{
    return test::waitUntil([&] { return future.isFinished(); });
}

} // namespace

TEST(ReceivedFuture, TheResultComesOnTheReceiversThread)
{
    QObject receiver;
    QThread* ranOn = nullptr;
    int seen = 0;
    QFuture<int> continued = receivedBy(&receiver, QtConcurrent::run([] { return 7; }))
                                 .then(&receiver, [&](int value) {
                                     ranOn = QThread::currentThread();
                                     seen = value;
                                     return value * 2;
                                 });
    ASSERT_TRUE(ended(continued));
    EXPECT_EQ(seen, 7);
    EXPECT_EQ(ranOn, QThread::currentThread());
    EXPECT_EQ(continued.result(), 14);
}

TEST(ReceivedFuture, AFailureIsTheWorksOwn)
{
    QObject receiver;
    QString failure;
    QFuture<int> continued
        = receivedBy(&receiver, QtConcurrent::run([](QPromise<int>& promise) {
              // The stored exception skips the then() step and reaches onFailed() with its own
              // type. Were it wrapped in another type, the runtime_error handler would not match
              // and the failure text would stay empty.
              promise.setException(std::make_exception_ptr(std::runtime_error("disk full")));
          }))
              .then(&receiver, [](int value) { return value; })
              .onFailed(&receiver, [&](const std::runtime_error& error) {
                  failure = QString::fromUtf8(error.what());
                  return -1;
              });
    ASSERT_TRUE(ended(continued));
    EXPECT_EQ(failure, "disk full");
    EXPECT_EQ(continued.result(), -1);
}

TEST(ReceivedFuture, ACancelledWorkEndsCancelled)
{
    QObject receiver;
    QPromise<int> work;
    work.start();
    QFuture<int> received = receivedBy(&receiver, work.future());
    // The promise and its futures share one state, so this cancels the work itself. It is then
    // finished without a result, and the received future must still come to an end.
    work.future().cancel();
    work.finish();
    ASSERT_TRUE(ended(received));
    EXPECT_TRUE(received.isCanceled());
    EXPECT_EQ(received.resultCount(), 0);
}

// The receiver goes while its work is still under way: nothing is continued for it, and the received
// future ends, cancelled, rather than never.
TEST(ReceivedFuture, AReceiverThatIsGoneIsNotContinued)
{
    QSemaphore gate;
    auto receiver = std::make_unique<QObject>();
    bool continued = false;
    QFuture<int> received = receivedBy(receiver.get(), QtConcurrent::run([&gate] {
        gate.acquire();
        return 7;
    }));
    // This continuation has no context object, so the receiver's destruction alone would not hold
    // it back; the cancelled received future does.
    received.then([&](int) { continued = true; });
    receiver.reset();
    // Nothing is waited for here: the work is still held at the gate, so the future has to end
    // within reset().
    EXPECT_TRUE(received.isFinished());
    EXPECT_TRUE(received.isCanceled());
    gate.release();
    // The work uses the local gate by reference and must be over before the test returns. Its late
    // result also gets its chance to set the flag wrongly.
    ASSERT_TRUE(test::waitForBackgroundWork());
    EXPECT_FALSE(continued);
}

// A sheet that closes itself once its work is done: the receiver, its watcher and the watcher's slot all
// go inside the continuation.
TEST(ReceivedFuture, AContinuationMayDestroyTheReceiver)
{
    QSemaphore gate;
    // A QPointer turns null when its object is deleted, so the check after the continuation
    // touches no dangling pointer.
    QPointer<QObject> receiver = new QObject;
    bool ran = false;
    receivedBy(receiver.data(), QtConcurrent::run([&gate] {
        gate.acquire();
        return 1;
    })).then(receiver.data(), [&](int) {
        ran = true;
        delete receiver.data();
    });
    gate.release();
    ASSERT_TRUE(test::waitUntil([&] { return ran; }));
    EXPECT_TRUE(receiver.isNull());
    EXPECT_TRUE(test::waitForQueuedCalls());
}

TEST(ReceivedFuture, AFutureThatHasEndedIsContinuedBeforeTheCallReturns)
{
    QObject receiver;
    int seen = 0;
    receivedBy(&receiver, QtFuture::makeReadyFuture(5)).then(&receiver, [&](int value) { seen = value; });
    // No events are processed between the call and this check, so the ready value has to pass
    // through both steps at once.
    EXPECT_EQ(seen, 5);
}

// Receivers destroyed while work for them ends on the pool. Continued with `then(receiver, …)` straight on
// the pool's futures, this crashes now and then on a busy machine.
TEST(ReceivedFuture, ReceiversDestroyedAsTheirWorkEndsAreLeftAlone)
{
    int afterGone = 0;
    for (int round = 0; round < 20000; ++round) {
        auto* receiver = new QObject;
        // Children are deleted after destroyed() is emitted, so they lengthen the stretch in which
        // work can end while its receiver is being torn down.
        for (int child = 0; child < 8; ++child)
            new QObject(receiver);
        // The flag is shared with the continuation because it has to outlive the receiver whose
        // end it records.
        const auto alive = std::make_shared<bool>(true);
        QObject::connect(receiver, &QObject::destroyed, [alive] { *alive = false; });
        // A run while the receiver is alive adds 0 and a run after its end adds 1, so the sum
        // counts the late runs.
        receivedBy(receiver, QtConcurrent::run([] { return 1; }))
            .then(receiver, [&afterGone, alive](int value) { return afterGone += *alive ? 0 : value; })
            .then(receiver, [](int) {});
        delete receiver;
        if (round % 500 == 0)
            QCoreApplication::processEvents();
    }
    ASSERT_TRUE(test::waitForBackgroundWork());
    EXPECT_EQ(afterGone, 0);
}
