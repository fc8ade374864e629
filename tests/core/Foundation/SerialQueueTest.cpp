/*
 * Posts work to serial queues and checks its order, its thread and what drain() waits for, then
 * that processWide() gives one queue per name. The posted closures write to the test's locals by
 * reference, so drain() has to come before the results are read and before those locals go.
 */
#include "core/Foundation/SerialQueue.h"

#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

using namespace mirovanti;

TEST(SerialQueue, RunsPostedWorkInOrderOnItsNamedThread)
{
    SerialQueue queue(QStringLiteral("test.queue"));
    std::mutex lock;
    std::vector<int> order;
    QString threadName;
    for (int n = 0; n < 50; ++n)
        queue.post([&, n] {
            std::lock_guard guard(lock);
            order.push_back(n);
            threadName = QThread::currentThread()->objectName();
        });
    queue.drain();
    std::lock_guard guard(lock);
    // The numbers were posted in rising order, so all 50 being there and sorted means the work ran
    // in posting order.
    ASSERT_EQ(order.size(), 50u);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    EXPECT_EQ(threadName, "test.queue");
}

TEST(SerialQueue, DrainWaitsForWorkAlreadyPostedAndNeverDeadlocksOnItsOwnThread)
{
    SerialQueue& queue = SerialQueue::processWide(QStringLiteral("test.process-wide"));
    std::atomic<bool> slowDone = false;
    std::atomic<bool> drainedInside = false;
    queue.post([&] {
        // The sleep keeps this work unfinished when the outer drain() is called; a drain that did
        // not wait would find slowDone still false.
        QThread::msleep(150);
        slowDone = true;
    });
    // Waiting here for the queue to empty would mean waiting for this very closure to end.
    queue.post([&] {
        queue.drain(); // on the queue's own thread: returns at once
        drainedInside = true;
    });
    queue.drain();
    EXPECT_TRUE(slowDone);
    EXPECT_TRUE(drainedInside);
}

// A caller may ask for its queue on every use: each use must not start a thread of its own.
TEST(SerialQueue, AProcessWideQueueIsOnePerName)
{
    SerialQueue& first = SerialQueue::processWide(QStringLiteral("test.one-per-name"));
    SerialQueue& again = SerialQueue::processWide(QStringLiteral("test.one-per-name"));
    SerialQueue& other = SerialQueue::processWide(QStringLiteral("test.another-name"));
    EXPECT_EQ(&first, &again);
    EXPECT_EQ(first.thread(), again.thread());
    EXPECT_NE(&first, &other);
    EXPECT_NE(first.thread(), other.thread());
}
