// The one-slot pick rendezvous: who is resumed with what, and when its
// time-out ends a request, on an injected clock and on the boot clock.
#include "app/Design/DesignPicker.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;
using Outcome = DesignPicker::Outcome;
using Kind = DesignPicker::Outcome::Kind;

namespace {

// A clock the test moves by hand; a let-go handle never fires.
struct ManualClock {
    // One scheduled call, with `due` on the same scale as `now`, so a delay is counted from the
    // moment of scheduling and not from zero.
    struct Entry {
        std::chrono::milliseconds due;
        std::function<void()> work;
        // Weak, so the entry doesn't keep the handle alive: once the scheduling side drops its
        // `shared_ptr`, this expires and `jump` skips the work.
        std::weak_ptr<void> alive;
    };
    std::chrono::milliseconds now { 0 };
    std::vector<Entry> entries;

    // The returned function captures `this`, so the `ManualClock` must stay in place and outlive
    // whatever holds the function.
    DesignPicker::Clock clock()
    {
        return [this](std::chrono::milliseconds delay, std::function<void()> work) {
            auto handle = std::make_shared<int>(0);
            entries.push_back({ now + delay, std::move(work), handle });
            return std::shared_ptr<void>(handle);
        };
    }
    // Moves time in one step, as after a sleep, and runs what has come due in scheduling order,
    // not by due time.
    void jump(std::chrono::milliseconds by)
    {
        now += by;
        std::vector<Entry> due;
        // Due entries are copied out and removed before any work runs, because work may schedule
        // again and `push_back` into `entries` would invalidate a loop over it. An entry due
        // exactly at `now` counts as due.
        std::erase_if(entries, [&](Entry& entry) {
            if (entry.due > now)
                return false;
            due.push_back(entry);
            return true;
        });
        // The handle is checked right before each call, so work that lets go of a later entry's
        // handle still stops that entry within the same jump.
        for (Entry& entry : due)
            if (!entry.alive.expired())
                entry.work();
    }
};

const std::vector<DesignPickOption> twoOptions { { "a", "A", {}, {} }, { "b", "B", QStringLiteral("note"), {} } };

struct DesignPickerTest : ::testing::Test {
    // Declared before `picker`, whose initialiser calls `time.clock()`; it is also destroyed after
    // it, so the captured pointer stays valid for the picker's whole life.
    ManualClock time;
    DesignPicker picker { time.clock() };
    std::vector<Outcome> first;
    std::vector<Outcome> second;
};

} // namespace

TEST_F(DesignPickerTest, ASecondPresentSupersedesTheFirstWhoseTimeOutLeavesTheNewRequestAlone)
{
    picker.present(QStringLiteral("One?"), twoOptions, 600, [&](Outcome outcome) { first.push_back(outcome); });
    time.jump(std::chrono::seconds(300));
    // Presented at 300 s, so this request is due at 900 s while the first one was due at 600 s.
    picker.present(QStringLiteral("Two?"), twoOptions, 600, [&](Outcome outcome) { second.push_back(outcome); });
    ASSERT_EQ(first, std::vector<Outcome>({ { Kind::superseded, {} } }));
    // An assertion and not an expectation, because the next lines dereference the request.
    ASSERT_TRUE(picker.request());
    EXPECT_EQ(picker.request()->title, QStringLiteral("Two?"));
    EXPECT_EQ(picker.request()->options, twoOptions);
    // The first request's 600 s are over; the second's are not.
    time.jump(std::chrono::seconds(301));
    EXPECT_TRUE(second.empty());
    EXPECT_TRUE(picker.request());
    // The clock goes from 601 s to 901 s, just past the second deadline.
    time.jump(std::chrono::seconds(300));
    EXPECT_EQ(second, std::vector<Outcome>({ { Kind::timedOut, {} } }));
    // Still only the superseded outcome: the first caller gets no time-out on top of it.
    EXPECT_EQ(first.size(), 1u);
}

TEST_F(DesignPickerTest, EachResolutionResumesTheCallerOnceAfterTheRequestIsGone)
{
    // One way to end a request, and the outcome its caller must see.
    struct Case {
        const char* name;
        std::function<void(DesignPicker&)> resolve;
        Outcome expected;
    };
    // The id "zz" is not among `twoOptions`, yet it is expected back as given: the picker does not
    // check a choice against the options.
    const std::vector<Case> cases {
        { "choose", [](DesignPicker& p) { p.choose(QStringLiteral("b")); }, Outcome::chose(QStringLiteral("b")) },
        { "choose an unknown id", [](DesignPicker& p) { p.choose(QStringLiteral("zz")); },
          Outcome::chose(QStringLiteral("zz")) },
        { "cancel", [](DesignPicker& p) { p.cancel(); }, { Kind::cancelled, {} } },
    };
    // All cases share one picker and one clock, so they start at 0 s, 601 s and 1202 s; each needs
    // the slot empty again when the previous one is done.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Outcome> outcomes;
        // Starts false, so a callback that never runs fails the check as well.
        bool requestGoneOnResume = false;
        picker.present(QStringLiteral("Which?"), twoOptions, 600, [&](Outcome outcome) {
            // Read inside the callback, since the request must already be cleared when the caller
            // resumes; a check after `resolve` could not tell the order.
            requestGoneOnResume = !picker.request();
            outcomes.push_back(outcome);
        });
        c.resolve(picker);
        // The repeated call and then the jump past 600 s both find nothing to resume, so
        // `outcomes` keeps one element.
        c.resolve(picker);
        time.jump(std::chrono::seconds(601));
        EXPECT_EQ(outcomes, std::vector<Outcome>({ c.expected }));
        EXPECT_TRUE(requestGoneOnResume);
        EXPECT_FALSE(picker.request());
    }
}

TEST_F(DesignPickerTest, ChooseOrCancelWhenIdleResumesNobody)
{
    picker.choose(QStringLiteral("a"));
    picker.cancel();
    EXPECT_FALSE(picker.request());
    // An empty option list still makes a request, and the earlier idle `choose` is not kept to
    // answer it.
    picker.present(QStringLiteral("Which?"), {}, 600, [&](Outcome outcome) { first.push_back(outcome); });
    EXPECT_TRUE(first.empty());
    ASSERT_TRUE(picker.request());
    EXPECT_TRUE(picker.request()->options.empty());
}

TEST_F(DesignPickerTest, AClockThatJumpsPastTheDeadlineEndsTheWaitAtOnce)
{
    picker.present(QStringLiteral("Which?"), twoOptions, 600, [&](Outcome outcome) { first.push_back(outcome); });
    // One second short of the deadline; the next jump lands on 601 s without ever stopping at 600
    // s.
    time.jump(std::chrono::seconds(599));
    EXPECT_TRUE(first.empty());
    time.jump(std::chrono::seconds(2));
    EXPECT_EQ(first, std::vector<Outcome>({ { Kind::timedOut, {} } }));
}

TEST(DesignPickerBootClockTest, ATimeOutOfZeroEndsAfterTheRequestWasPublished)
{
    DesignPicker picker;
    std::vector<Outcome> outcomes;
    int published = 0;
    // The signal also matters when the request goes away, so only emissions that find a request
    // present are counted.
    QObject::connect(&picker, &DesignPicker::requestChanged, [&] { published += picker.request() ? 1 : 0; });
    picker.present(QStringLiteral("Which?"), twoOptions, 0, [&](Outcome outcome) { outcomes.push_back(outcome); });
    EXPECT_EQ(published, 1);
    // Even a zero time-out does not resume the caller from within `present`; the outcome arrives
    // later, during `waitUntil`.
    EXPECT_TRUE(outcomes.empty());
    ASSERT_TRUE(waitUntil([&] { return !outcomes.empty(); }));
    EXPECT_EQ(outcomes, std::vector<Outcome>({ { Kind::timedOut, {} } }));
    EXPECT_FALSE(picker.request());
}
