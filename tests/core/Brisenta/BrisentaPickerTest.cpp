// The one pending pick, on a timer and a boot-time clock the test moves.

#include "core/Brisenta/BrisentaPicker.h"

#include <gtest/gtest.h>

#include <QPointer>

using namespace mirovanti;
using Outcome = BrisentaPicker::Outcome;

namespace {

// The machine's two clocks: timers follow `awake`, which stops while
// suspended; `boot` goes on.
struct PickClock {
    // One queued timer. `at` is a moment on the `awake` clock, and the QPointer turns null when
    // the context object is destroyed.
    struct Due {
        qint64 at;
        QPointer<QObject> context;
        std::function<void()> work;
    };
    // Stands in for a real single-shot timer: it only queues the work, which runs in a later
    // fire(). The function captures this object, so the PickClock must outlive whoever holds it.
    BrisentaPicker::Timer timer()
    {
        return [this](std::chrono::milliseconds delay, QObject* context, std::function<void()> work) {
            due.push_back({ awake + delay.count(), context, std::move(work) });
        };
    }
    BrisentaPicker::Clock clock()
    {
        return [this] { return std::chrono::milliseconds(boot); };
    }
    // Moves one millisecond at a time, so that work which sets another timer on the way measures
    // its delay from the moment it ran. A single jump would count that delay from the end of the
    // jump.
    void advance(qint64 ms)
    {
        for (qint64 step = 0; step < ms; ++step) {
            ++awake;
            ++boot;
            fire();
        }
    }
    // Moves `boot` alone and runs nothing: work that is due shows up at the next fire() or
    // advance().
    void sleepFor(qint64 ms) { boot += ms; }
    // Runs the work whose time has come without moving either clock, which is how a test lets a
    // delay of zero elapse. Work whose context is gone is removed but not run, as with a
    // QTimer::singleShot that has a context object.
    void fire()
    {
        for (auto next = due.begin(); next != due.end();) {
            if (next->at > awake) {
                ++next;
                continue;
            }
            Due ready = std::move(*next);
            next = due.erase(next);
            if (ready.context)
                ready.work();
        }
    }
    qint64 awake = 0;
    qint64 boot = 0;
    std::vector<Due> due;
};

class BrisentaPickerTest : public ::testing::Test {
protected:
    BrisentaPickerTest()
    {
        picker.timer = clock.timer();
        picker.clock = clock.clock();
    }
    // Presents a pick whose outcomes land in `outcomes`.
    QUuid present(double timeout, std::vector<Outcome>& outcomes, const QString& title = QStringLiteral("Which?"))
    {
        // The callback holds a reference to the caller's vector, so the vector has to last until
        // the pick has ended. The id can be read right after the call, even with a timeout of
        // zero, because no timer runs before fire().
        picker.present(title, options, timeout, [&outcomes](const Outcome& outcome) { outcomes.push_back(outcome); });
        return picker.request()->id;
    }

    // Declared before the picker, so it is destroyed after it; the picker's timer and clock
    // functions point into this object.
    PickClock clock;
    BrisentaPicker picker;
    const std::vector<BrisentaPickOption> options { { "a", "Calm", std::nullopt, std::nullopt },
        { "b", "Bold", "note", "https://x/y.png" } };
};

} // namespace

TEST_F(BrisentaPickerTest, AChoiceEndsThePickOnceAndALateClickDoesNothing)
{
    std::vector<Outcome> outcomes;
    const QUuid id = present(600, outcomes);
    EXPECT_EQ(picker.request()->options, options);
    EXPECT_EQ(picker.request()->title, QStringLiteral("Which?"));
    // The first finish clears the request, so the second names a pick that is no longer pending
    // and its choice is dropped.
    picker.finish(id, Outcome::chose("b"));
    picker.finish(id, Outcome::chose("a"));
    EXPECT_EQ(outcomes, std::vector<Outcome> { Outcome::chose("b") });
    EXPECT_FALSE(picker.request());
    clock.advance(700000 / 1000);
    EXPECT_EQ(outcomes.size(), 1u);
}

TEST_F(BrisentaPickerTest, ANewerPickSupersedesAndTheOlderTimeoutNeverEndsIt)
{
    std::vector<Outcome> first;
    std::vector<Outcome> second;
    // On the awake clock the first pick would end at 1000. The second is shown at 500 and ends at
    // 1500, so the check at 500 + 600 = 1100 lies past the first limit but before the second, and
    // the last 400 reach 1500 exactly.
    const QUuid old = present(1, first);
    clock.advance(500);
    const QUuid newer = present(1, second);
    EXPECT_NE(old, newer);
    EXPECT_EQ(first, std::vector<Outcome> { Outcome::superseded() });
    clock.advance(600);
    EXPECT_TRUE(second.empty()) << "the first pick's second has passed, not the second's";
    picker.finish(old, Outcome::chose("a"));
    EXPECT_TRUE(second.empty()) << "a card of the older pick never answers the newer";
    clock.advance(400);
    EXPECT_EQ(second, std::vector<Outcome> { Outcome::timedOut() });
}

TEST_F(BrisentaPickerTest, ANoTimeoutEndsAsSoonAsTheLoopIsFree)
{
    std::vector<Outcome> outcomes;
    present(0, outcomes);
    EXPECT_TRUE(outcomes.empty()) << "published first";
    EXPECT_TRUE(picker.request());
    // The clock has not moved: a limit of zero is due at once, yet it is carried out from the
    // timer and not inside present, so the request can be seen first. A negative limit behaves the
    // same way.
    clock.fire();
    EXPECT_EQ(outcomes, std::vector<Outcome> { Outcome::timedOut() });
    std::vector<Outcome> negative;
    present(-3, negative);
    clock.fire();
    EXPECT_EQ(negative, std::vector<Outcome> { Outcome::timedOut() });
}

TEST_F(BrisentaPickerTest, TheTimeoutCountsTheTimeTheMachineSlept)
{
    std::vector<Outcome> outcomes;
    present(600, outcomes);
    clock.advance(100000);
    // After this `boot` stands at 600000, the full limit, while `awake` is still at 100000. A
    // single timer of 600000 ms would have 500000 left to run. The pick ends at 110000 awake
    // instead, so the picker has to wake in between and compare against the boot clock.
    clock.sleepFor(500000);
    clock.advance(9999);
    EXPECT_TRUE(outcomes.empty());
    clock.advance(1);
    EXPECT_EQ(outcomes, std::vector<Outcome> { Outcome::timedOut() }) << "600 s since it was shown, 500 of them asleep";
}

TEST_F(BrisentaPickerTest, DismissingAndFinishingWhileIdle)
{
    std::vector<Outcome> outcomes;
    const QUuid id = present(600, outcomes);
    picker.finish(id, Outcome::cancelled());
    EXPECT_EQ(outcomes, std::vector<Outcome> { Outcome::cancelled() });
    // With nothing pending, neither the id of an ended pick nor an unknown one reaches a callback.
    picker.finish(id, Outcome::cancelled());
    picker.finish(QUuid::createUuid(), Outcome::chose("a"));
    EXPECT_EQ(outcomes.size(), 1u);
    EXPECT_FALSE(picker.request());
}
