/*
 * Checks the timeline strip from its geometry up to its clicks. The layout tests compare block
 * positions and widths by turn, by index and by duration; the nearest tests pick a block for a
 * point in a hand-made list. The last test shows a real strip, whose clicks go through the same
 * two steps and end in the callback with an event id.
 */
#include "app/Views/Trajectory/TrajectoryTimeline.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;
using Source = TrajectoryEvent::Source;
using Block = TrajectoryTimeline::Block;

namespace {

TrajectoryEvent timelineEvent(const QString& id, Source source, int turn = 1, qint64 ms = 0,
                              std::optional<double> duration = std::nullopt)
{
    TrajectoryEvent event;
    event.id = id;
    event.source = source;
    event.turn = turn;
    // Times are offsets in milliseconds from one fixed UTC moment, so the layout by duration
    // doesn't depend on the clock or time zone.
    event.timestamp = QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC).addMSecs(ms);
    event.duration = duration;
    return event;
}

// Event i comes i milliseconds after the first and has no duration; the ids are the numbers from
// 0.
std::vector<TrajectoryEvent> manyEvents(int count, int turn = 1)
{
    std::vector<TrajectoryEvent> events;
    for (int i = 0; i < count; ++i)
        events.push_back(timelineEvent(QString::number(i), Source::tool, turn, i));
    return events;
}

} // namespace

TEST(TrajectoryTimelineLayout, TurnsShareTheirSlotAmongTheirEvents)
{
    // A 40-event turn in a 100-point slot: 2.5 wide, every 2.5 points.
    std::vector<TrajectoryEvent> events = manyEvents(40, 1);
    events.push_back(timelineEvent("alone", Source::user, 2));
    // Two turns split 200 points into slots of 100. Less the 1 point gap, a 2.5 step would leave
    // blocks of 1.5, so the least width of 2.5 applies and neighbours touch.
    const std::vector<Block> blocks = TrajectoryTimeline::byTurn(events, 200);
    ASSERT_EQ(blocks.size(), 41u);
    for (int i = 0; i < 40; ++i) {
        EXPECT_DOUBLE_EQ(blocks[std::size_t(i)].x, 2.5 * i);
        EXPECT_DOUBLE_EQ(blocks[std::size_t(i)].width, 2.5);
    }
    // One event fills its slot less 1 point.
    EXPECT_DOUBLE_EQ(blocks[40].x, 100);
    EXPECT_DOUBLE_EQ(blocks[40].width, 99);
    EXPECT_EQ(blocks[40].lane, TrajectoryLane::input);
    EXPECT_EQ(blocks[0].lane, TrajectoryLane::tools);
}

TEST(TrajectoryTimelineLayout, TurnsNeedNotBeAdjacentAndSetupIsATurn)
{
    const std::vector<TrajectoryEvent> events
        = { timelineEvent("a", Source::user, 2), timelineEvent("b", Source::system, 0),
            timelineEvent("c", Source::assistant, 2) };
    const std::vector<Block> blocks = TrajectoryTimeline::byTurn(events, 90);
    EXPECT_DOUBLE_EQ(blocks[0].x, 45); // turn 2 is the second slot
    EXPECT_DOUBLE_EQ(blocks[1].x, 0);
    EXPECT_DOUBLE_EQ(blocks[1].width, 44);
    // Turn 2 has two events in its 45-point slot: 22.5 each, less the gap of 1 gives 21.5. The
    // blocks keep the order of the events, not of the slots.
    EXPECT_DOUBLE_EQ(blocks[2].x, 45 + 22.5);
    EXPECT_DOUBLE_EQ(blocks[2].width, 21.5);
}

TEST(TrajectoryTimelineLayout, CallsGiveEveryEventAnEqualSlot)
{
    // A thousand events in 500 points get slots of 0.5, while blocks stay 2.5 wide and so overlap.
    const std::vector<Block> blocks = TrajectoryTimeline::byIndex(manyEvents(1000), 500);
    ASSERT_EQ(blocks.size(), 1000u);
    EXPECT_DOUBLE_EQ(blocks[0].x, 0);
    EXPECT_DOUBLE_EQ(blocks[999].x, 0.5 * 999);
    EXPECT_DOUBLE_EQ(blocks[500].width, 2.5);
    const std::vector<Block> wide = TrajectoryTimeline::byIndex(manyEvents(4), 400);
    EXPECT_DOUBLE_EQ(wide[1].x, 100);
    // The gap here is 0.6 points, not the 1 point used by turn: 100 less 0.6.
    EXPECT_DOUBLE_EQ(wide[1].width, 99.4);
}

TEST(TrajectoryTimelineLayout, DurationPlacesByTimeAndWidensByDuration)
{
    // One event: the total is 1 ms, so its duration makes it far wider than the strip.
    const std::vector<Block> one = TrajectoryTimeline::byDuration({ timelineEvent("a", Source::tool, 1, 0, 2.0) }, 300);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_DOUBLE_EQ(one[0].x, 0);
    // First and last time are the same, so the span is raised to 1 ms to avoid dividing by zero:
    // 300 * 2.0 / 0.001 is 600000 points.
    EXPECT_DOUBLE_EQ(one[0].width, 300 * 2.0 / 0.001);

    const std::vector<TrajectoryEvent> events = { timelineEvent("a", Source::user, 1, 0, 1.0),
                                                  timelineEvent("b", Source::assistant, 1, 1000),
                                                  timelineEvent("c", Source::tool, 1, 4000, 0.0) };
    // The starts span 4000 ms over 400 points, so one second is 100 points. The last event starts
    // at the right edge itself, and its zero duration gets the same least width as a missing one.
    const std::vector<Block> blocks = TrajectoryTimeline::byDuration(events, 400);
    EXPECT_DOUBLE_EQ(blocks[0].width, 100);
    EXPECT_DOUBLE_EQ(blocks[1].x, 100);
    EXPECT_DOUBLE_EQ(blocks[1].width, 2.5); // no duration
    EXPECT_DOUBLE_EQ(blocks[2].x, 400);
    EXPECT_DOUBLE_EQ(blocks[2].width, 2.5);
}

TEST(TrajectoryTimelineLayout, NoEventsOrNoWidthGiveNoBlocks)
{
    // Runs through each scale, so a newly added one must also cope with an empty list and a zero
    // width.
    for (const TrajectoryScale scale : allCases<TrajectoryScale>()) {
        EXPECT_TRUE(TrajectoryTimeline::layout({}, scale, 300).empty());
        EXPECT_TRUE(TrajectoryTimeline::layout(manyEvents(3), scale, 0).empty());
        EXPECT_EQ(TrajectoryTimeline::layout(manyEvents(3), scale, 300).size(), 3u);
    }
    EXPECT_EQ(enumFromString<TrajectoryScale>(u"turns"), TrajectoryScale::turns);
    // Names are matched with their case.
    EXPECT_FALSE(enumFromString<TrajectoryScale>(u"Turns"));
}

TEST(TrajectoryTimelineNearest, PicksInTheLaneUnderThePointer)
{
    // input at 0..10 and 100..110, model at 40..50, tools at 60..70 and 80..90.
    const std::vector<Block> blocks = {
        { "in1", TrajectoryLane::input, Source::user, 0, 10 },
        { "model", TrajectoryLane::model, Source::assistant, 40, 10 },
        { "tool1", TrajectoryLane::tools, Source::tool, 60, 10 },
        { "tool2", TrajectoryLane::tools, Source::result, 80, 10 },
        { "in2", TrajectoryLane::input, Source::user, 100, 10 },
    };
    // A point relative to the drawing area and the id expected for it; no value means nothing is
    // picked.
    struct Case {
        QPointF point;
        std::optional<QString> picked;
    };
    // Rows are 12 points high, and the bounds are those of y / 12 cut toward zero: 33 gives row 2,
    // -5 gives row 0, 36 gives row 3 and -12 gives row -1. Outside rows 0 to 2 the lane no longer
    // matters.
    const Case cases[] = {
        { { 44, 24 }, "tool1" }, // y 24..33: tools only, however near the model block is
        { { 44, 33 }, "tool1" },
        { { 44, 36 }, "model" }, // 36 and more: every lane
        { { 44, -12 }, "model" }, // −12 and less: every lane
        { { 44, -5 }, "in1" }, // above −12 and below 0: row 0
        { { 44, 12 }, "model" },
        { { 1000, 5 }, "in2" }, // no need to land on a block
        { { 75, 30 }, "tool1" }, // equally far from both: the earlier stays
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrajectoryTimeline::nearest(c.point, blocks), c.picked) << c.point.x() << "," << c.point.y();
    // An empty lane picks nothing while other lanes have blocks.
    const std::vector<Block> noModel = { blocks[0], blocks[2] };
    // y 15 lies in the model row, which has no block in this list; the pick doesn't fall back to a
    // neighbouring lane.
    EXPECT_FALSE(TrajectoryTimeline::nearest({ 44, 15 }, noModel));
    EXPECT_FALSE(TrajectoryTimeline::nearest({ 44, 40 }, {}));
}

TEST(TrajectoryTimelineStrip, AClickSelectsTheNearestBlockAndTheLabelColumnNothing)
{
    std::vector<QString> picked;
    // The callback holds a reference to the list, which is declared first and so outlives the
    // strip.
    TrajectoryTimeline strip([&](const QString& id) { picked.push_back(id); });
    // Of the 458 points 400 are left for drawing. With four events in one turn that makes slots of
    // 100.
    strip.resize(458, strip.sizeHint().height());
    strip.setEvents({ timelineEvent("u", Source::user), timelineEvent("a", Source::assistant),
                      timelineEvent("t", Source::tool), timelineEvent("r", Source::result) });
    strip.show();
    const QRectF area = strip.drawingArea();
    ASSERT_DOUBLE_EQ(area.width(), 400);
    ASSERT_EQ(strip.blocks().size(), 4u);
    // The tools lane, nearest the result's slot (300..400).
    QTest::mouseClick(&strip, Qt::LeftButton, {}, (area.topLeft() + QPointF(390, 28)).toPoint());
    // x 10 lies in the user event's slot, but y 14 is the model row, so the assistant's block from
    // 100 on is picked.
    QTest::mouseClick(&strip, Qt::LeftButton, {}, (area.topLeft() + QPointF(10, 14)).toPoint());
    QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(20, 10)); // the labels
    EXPECT_EQ(picked, (std::vector<QString> { "r", "a" }));

    // With no events a click inside the drawing area calls nothing, and the count stays at 2.
    strip.setEvents({});
    QTest::mouseClick(&strip, Qt::LeftButton, {}, (area.topLeft() + QPointF(10, 5)).toPoint());
    EXPECT_EQ(picked.size(), 2u);
}
