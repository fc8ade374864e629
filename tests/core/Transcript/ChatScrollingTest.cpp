/*
 * Checks the state behind a chat view that can stick to its newest row: whether it follows the
 * end, which scroll request is outstanding, how far away the end is and how many rows are shown.
 * The tests drive plain values by direct calls and use no view. The follow state changes with
 * wheel input, and the measurements read it to decide whether the way back to the end is offered.
 * Scroll requests and the row window keep their own state, apart from both.
 */
#include "core/Transcript/ChatScrolling.h"

#include <gtest/gtest.h>

using namespace mirovanti;

// A wheel move down sets the second flag, and an upward move that counts clears it. Coasting up at
// the end is ignored, so leftover momentum can't detach the view, while a move up without momentum
// detaches it even there.
TEST(ChatScrolling, FollowStateMovesAsTheTableSays)
{
    const ChatFollowState following {true, false};
    const ChatFollowState detached {false, false};
    struct Case {
        const char* name;
        ChatFollowState from;
        bool up;
        bool momentum;
        bool atEnd;
        ChatFollowState to;
    };
    for (const Case& c : std::vector<Case> {
             {"following, wheel down", following, false, false, false, {true, true}},
             {"following, coasting up at the end", following, true, true, true, following},
             {"following, up", following, true, false, true, detached},
             {"following, coasting up away from the end", following, true, true, false, detached},
             {"detached, down at the end", detached, false, false, true, {true, true}},
             {"detached, down away from the end", detached, false, false, false, {false, true}},
             {"detached, coasting up at the end", {false, true}, true, true, true, {false, true}},
             {"detached, up", {false, true}, true, false, false, detached},
         }) {
        ChatFollowState state = c.from;
        state.wheel(c.up, c.momentum, c.atEnd);
        EXPECT_EQ(state, c.to) << c.name;
    }

    // Reaching the end resumes following only if the second flag is set.
    ChatFollowState scrolledDown {false, true};
    scrolledDown.reachedEnd();
    EXPECT_TRUE(scrolledDown.isFollowing);
    ChatFollowState scrolledUp = detached;
    scrolledUp.reachedEnd();
    EXPECT_EQ(scrolledUp, detached) << "arriving at the end by itself does not resume";
    ChatFollowState resumed {false, true};
    resumed.resume();
    EXPECT_EQ(resumed, (ChatFollowState {true, true}));
}

TEST(ChatScrolling, OneScrollRequestAtATime)
{
    ChatScrollRequests requests;
    const auto first = requests.request();
    ASSERT_TRUE(first);
    EXPECT_FALSE(requests.request()) << "one is pending";
    // A token that doesn't match is refused and leaves the pending request in place, or the next
    // line would fail. Consuming clears the request, so a token works once.
    EXPECT_FALSE(requests.consume(QUuid::createUuid()));
    EXPECT_TRUE(requests.consume(*first));
    EXPECT_FALSE(requests.consume(*first));

    const auto cancelled = requests.request();
    requests.cancel();
    const auto newer = requests.request();
    EXPECT_FALSE(requests.consume(*cancelled)) << "a cancelled scroll finds another token";
    EXPECT_TRUE(requests.consume(*newer));
}

TEST(ChatScrolling, DistanceToTheEnd)
{
    struct Case {
        double tail;
        double viewport;
        bool atEnd;
        bool away;
    };
    // The distance is tail minus viewport: 16 (416 - 400) is still at the end, 141 is away, and 17
    // to 140 is neither. With a viewport of 0 both answers are no, even for a tail of 500.
    for (const Case& c : std::vector<Case> {{0, 0, false, false},
                                            {500, 0, false, false},
                                            {416, 400, true, false},
                                            {417, 400, false, false},
                                            {540, 400, false, false},
                                            {541, 400, false, true},
                                            {100, 400, true, false}}) {
        const ChatMeasurements measure {c.tail, c.viewport};
        EXPECT_EQ(measure.isAtEnd(), c.atEnd) << c.tail << " " << c.viewport;
        EXPECT_EQ(measure.isAwayFromEnd(), c.away) << c.tail << " " << c.viewport;
    }
    const ChatMeasurements away {600, 400};
    const ChatMeasurements between {450, 400};
    EXPECT_FALSE(away.showsBackToEnd({true, false}, true)) << "following a busy conversation";
    EXPECT_TRUE(away.showsBackToEnd({true, false}, false));
    EXPECT_FALSE(between.showsBackToEnd({true, false}, false));
    const ChatMeasurements unmeasured;
    const ChatMeasurements atEnd {400, 400};
    EXPECT_TRUE(unmeasured.showsBackToEnd({false, false}, false)) << "not following, before any layout";
    EXPECT_TRUE(atEnd.showsBackToEnd({false, false}, true)) << "not following, at the end";
}

TEST(ChatScrolling, WindowFollowsTheRowCounts)
{
    // The steps share one window, so their order matters. It starts at 30 rows, and the 4 new ones
    // make 34.
    ChatWindow window;
    window.liveRowsChanged(40, 44, 0);
    EXPECT_EQ(window.visibleCount, 34) << "new rows are all counted";
    window.liveRowsChanged(10, 14, 0);
    EXPECT_EQ(window.visibleCount, 30) << "a window beyond the rows shrinks to them, but not below 30";
    window.visibleCount = 34;
    window.liveRowsChanged(44, 5, 0);
    EXPECT_EQ(window.visibleCount, 30) << "shrinks to the rows left, never below 30";
    window.visibleCount = 80;
    // The limit is live plus earlier rows: 50 + 10 cuts the 80 down to 60.
    window.liveRowsChanged(60, 50, 10);
    EXPECT_EQ(window.visibleCount, 60);
    window.earlierRowsAdded(12);
    EXPECT_EQ(window.visibleCount, 72);
    // 72 - 50 would leave 22, so the minimum of 30 applies.
    window.earlierRowsDropped(50);
    EXPECT_EQ(window.visibleCount, 30);
    window.revealMore();
    EXPECT_EQ(window.visibleCount, 50);
    window.reset();
    EXPECT_EQ(window.visibleCount, 30);
}
