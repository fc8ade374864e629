// The wheel's geometry: which segment an angle or a point falls in, and where
// the bubbles of a section go.

#include "app/SectionWheel/SectionWheel.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace mirovanti;

namespace {

// Pins the wheel's geometry to worked numbers, all on a ring centred at (379, 379) with edges at
// 64 and 140. Angles are in radians and grow clockwise on the screen, where y points down: 0 is
// right, pi / 2 is down, and the first segment is centred on top. A lane takes its ring and gives
// slots for bubbles outside it; the same slots are then handed back to find the one under a point.
constexpr double pi = std::numbers::pi;

SectionWheel ring(int count)
{
    return { QPointF(379, 379), 64, 140, count };
}

// Bubble radius 25, gap to the ring 22, spacing 54 between bubble edges and at most 7 slots. The
// default bounds are far too large to cut anything off.
WheelBubbleLane lane(QRectF bounds = QRectF(-10000, -10000, 20000, 20000))
{
    return { ring(4), 25, 22, 54, bounds, 7 };
}

} // namespace

TEST(SectionWheelTest, AnAngleFallsInItsSegment)
{
    const double top = SectionWheel::top;
    struct Case {
        double angle;
        int count;
        std::optional<int> segment;
    };
    // With four segments the first reaches pi / 4 to either side of top, and the boundary itself
    // belongs to the next. Angles are brought into one turn first, so 5 pi counts as pi; NaN and
    // infinity cannot be and give no segment.
    const Case cases[] = {
        { top, 4, 0 },
        { 0, 4, 1 },
        { pi / 2, 4, 2 },
        { pi, 4, 3 },
        { top + pi / 4, 4, 1 },
        { top + pi / 4 - 1e-9, 4, 0 },
        { top - 2 * pi, 4, 0 },
        { 5 * pi, 4, 3 },
        { 1.234, 1, 0 },
        { top, 0, std::nullopt },
        { std::numeric_limits<double>::quiet_NaN(), 4, std::nullopt },
        { std::numeric_limits<double>::infinity(), 4, std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(SectionWheel::index(c.angle, c.count), c.segment) << c.angle << " of " << c.count;
    EXPECT_DOUBLE_EQ(ring(4).midAngle(2), top + pi);
    // An empty ring counts as one segment here, which avoids a division by zero.
    EXPECT_DOUBLE_EQ(ring(0).midAngle(1), top + 2 * pi);
}

TEST(SectionWheelTest, APointHitsTheRingBetweenItsEdges)
{
    const SectionWheel wheel = ring(4);
    EXPECT_EQ(wheel.index(QPointF(379, 379)), std::nullopt);
    // Both edges belong to the ring: 64 and 140 hit, 141 does not.
    EXPECT_EQ(wheel.index(QPointF(379, 379 - 64)), 0);
    EXPECT_EQ(wheel.index(QPointF(379, 379 - 140)), 0);
    EXPECT_EQ(wheel.index(QPointF(379, 379 - 141)), std::nullopt);
    EXPECT_EQ(wheel.index(QPointF(379 + 100, 379)), 1);
    EXPECT_EQ(wheel.index(QPointF(std::nan(""), 379)), std::nullopt);
}

TEST(SectionWheelTest, TheLaneOfTheWorkedExample)
{
    const WheelBubbleLane bubbles = lane();
    // 140 + 22 + 25, the distance from the ring's centre to the bubbles' centres.
    EXPECT_DOUBLE_EQ(bubbles.laneRadius(), 187);
    // Neighbouring centres lie 2 * 25 + 54 = 104 apart in a straight line, so the step is 2 *
    // asin(104 / (2 * 187)). It goes into a full turn 11 times.
    EXPECT_NEAR(bubbles.step(), 0.5636, 0.0001);
    EXPECT_EQ(bubbles.capacity(), 11);
    const std::vector<WheelBubbleLane::Slot> slots = bubbles.slots(SectionWheel::top, 5);
    // The places go outwards from the middle, right before left: offsets 0, +1, -1, +2, -2.
    const QPointF expected[] = { { 379, 192 }, { 478.9, 220.92 }, { 279.1, 220.92 }, { 547.9, 298.73 },
        { 210.1, 298.73 } };
    ASSERT_EQ(slots.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(slots[i].center.x(), expected[i].x(), 0.01) << i;
        EXPECT_NEAR(slots[i].center.y(), expected[i].y(), 0.01) << i;
    }
    EXPECT_TRUE(bubbles.slots(SectionWheel::top, 0).empty());
    // The limit of 7 holds although 11 would fit round the ring.
    EXPECT_EQ(bubbles.slots(SectionWheel::top, 9).size(), 7u);
}

TEST(SectionWheelTest, BubblesHitFourPointsBeyondTheirEdgeAndTheBandReachesFourteen)
{
    const WheelBubbleLane bubbles = lane();
    const std::vector<WheelBubbleLane::Slot> slots = bubbles.slots(SectionWheel::top, 2);
    const QPointF centre = slots[0].center;
    EXPECT_EQ(bubbles.bubble(centre + QPointF(29, 0), slots), 0);
    EXPECT_EQ(bubbles.bubble(centre + QPointF(29.5, 0), slots), std::nullopt);
    // The ring's outer edge is not yet the band, so no distance belongs to both.
    EXPECT_FALSE(bubbles.covers(140));
    EXPECT_TRUE(bubbles.covers(140.5));
    EXPECT_TRUE(bubbles.covers(140 + 22 + 50 + 14));
    EXPECT_FALSE(bubbles.covers(140 + 22 + 50 + 14.5));
    // Overlapping slots: the first answers.
    const std::vector<WheelBubbleLane::Slot> twice { slots[0], slots[0] };
    EXPECT_EQ(bubbles.bubble(centre, twice), 0);
}

TEST(SectionWheelTest, TooWideASpacingLeavesTwoPlaces)
{
    WheelBubbleLane wide = lane();
    // Centres would be 1050 apart, more than the lane's diameter of 374, where asin has no value;
    // the step stops at half a turn.
    wide.spacing = 1000;
    EXPECT_DOUBLE_EQ(wide.step(), pi);
    EXPECT_EQ(wide.capacity(), 2);
    const std::vector<WheelBubbleLane::Slot> slots = wide.slots(SectionWheel::top, 5);
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_DOUBLE_EQ(slots[0].angle, SectionWheel::top);
    EXPECT_DOUBLE_EQ(slots[1].angle, SectionWheel::top + pi);
}

TEST(SectionWheelTest, PlacesCutOffByTheScreenAreSkippedAndMadeUpFurtherRound)
{
    // The middle place reaches up to 192 - 25 = 167 and its neighbours to about 195.9, all above
    // the bounds' top at 200.
    const WheelBubbleLane cut = lane(QRectF(0, 200, 2000, 2000));
    const std::vector<WheelBubbleLane::Slot> slots = cut.slots(SectionWheel::top, 5);
    ASSERT_EQ(slots.size(), 5u);
    for (const WheelBubbleLane::Slot& slot : slots)
        EXPECT_GE(slot.center.y() - 25, 200) << slot.angle;
    // The upward places (offsets 0, +1, -1) do not fit; the first that does is +2.
    EXPECT_NEAR(slots[0].center.x(), 547.9, 0.01);
    EXPECT_NEAR(slots[1].center.x(), 210.1, 0.01);
}
