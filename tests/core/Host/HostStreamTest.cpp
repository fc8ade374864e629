/*
 * Feeds numbers into a HostStream<int> and checks what its consumer gets, in what order and on
 * which thread. With a null context, items arrive with no event loop turning. With a QObject
 * context they wait in that object's thread, so the test has to spin the loop before it can look
 * at the results.
 */
#include "core/Host/HostStream.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QThread>
#include <numeric>
#include <thread>
#include <vector>

using namespace mirovanti;

TEST(HostStream, KeepsWhatArrivesBeforeTheConsumerAndEndsAfterIt)
{
    const auto stream = HostStream<int>::create();
    stream->yield(1);
    stream->yield(2);
    std::vector<int> seen;
    bool ended = false;
    stream->consume(nullptr, [&](const int& item) { seen.push_back(item); }, [&] { ended = true; });
    stream->yield(3);
    stream->finish();
    stream->yield(4); // after the end: dropped
    EXPECT_EQ(seen, (std::vector {1, 2, 3}));
    EXPECT_TRUE(ended);
    EXPECT_TRUE(stream->isFinished());
}

TEST(HostStream, DeliversOnTheContextsThreadInOrder)
{
    const auto stream = HostStream<int>::create();
    QObject context;
    std::vector<int> seen;
    bool ended = false;
    bool onContextThread = true;
    stream->consume(
        &context,
        [&](const int& item) {
            onContextThread = onContextThread && QThread::currentThread() == context.thread();
            seen.push_back(item);
        },
        [&] { ended = true; });
    // Two producers, one after the other, from threads of their own.
    std::thread([&] {
        // Joining the first producer before the second starts puts 0 to 499 ahead of 500 to 999,
        // so the expected order is fixed.
        for (int i = 0; i < 500; ++i)
            stream->yield(i);
    }).join();
    std::thread([&] {
        for (int i = 500; i < 1000; ++i)
            stream->yield(i);
        stream->finish();
    }).join();
    EXPECT_TRUE(seen.empty()); // nothing runs until the context's thread turns its loop
    ASSERT_TRUE(test::waitUntil([&] { return ended; }));
    std::vector<int> expected(1000);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(onContextThread);
}

TEST(HostStream, StopsDeliveringWhenTheContextIsGone)
{
    const auto stream = HostStream<int>::create();
    int calls = 0;
    {
        // The inner scope destroys the context while item 1 is still queued; calls lives outside
        // it and can be checked afterwards.
        QObject context;
        stream->consume(&context, [&](const int&) { ++calls; }, [&] { ++calls; });
        stream->yield(1); // queued for a context that goes away first
    }
    std::thread([&] {
        stream->yield(2);
        stream->finish();
    }).join();
    // The condition is never true, so this turns the loop until the limit of 50, giving a stray
    // delivery time to be counted.
    test::waitUntil([] { return false; }, 50);
    EXPECT_EQ(calls, 0);
}
