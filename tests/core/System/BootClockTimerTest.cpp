#include "core/System/BootClockTimer.h"

#include "tests/support/TestEnvironment.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace std::chrono_literals;

TEST(BootClockTimer, CallsOnceAfterTheDelayUnlessLetGoFirst)
{
    int fired = 0;
    int dropped = 0;
    QElapsedTimer elapsed;
    elapsed.start();
    std::shared_ptr<void> kept = afterOnBootClock(40ms, [&] { ++fired; });
    afterOnBootClock(1ms, [&] { ++dropped; }); // let go at once
    // Let go of from inside its own call, as a rescheduling does.
    std::shared_ptr<void> self;
    int selfFired = 0;
    self = afterOnBootClock(5ms, [&] {
        ++selfFired;
        self.reset();
    });
    ASSERT_TRUE(test::waitUntil([&] { return fired == 1 && selfFired == 1; }));
    EXPECT_GE(elapsed.elapsed(), 40);
    EXPECT_EQ(dropped, 0);
    // Once only: a later timer comes and the earlier ones stay quiet.
    int laterFired = 0;
    std::shared_ptr<void> later = afterOnBootClock(30ms, [&] { ++laterFired; });
    ASSERT_TRUE(test::waitUntil([&] { return laterFired == 1; }));
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(selfFired, 1);
}
