/*
 * Checks how BrainMapLayout divides a given area between the brain picture and the cards around
 * it, using fixed sizes with results worked out by hand. A layout is built from a size alone; that
 * size decides between the wide and the tall arrangement, which in turn fixes the picture area,
 * the card rectangles and the transform. The leader lines come last, since they need that
 * transform plus the callout anchor of a region in a BrainGeometry.
 */
#include "app/Brain/BrainMapLayout.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

void expectRect(const QRectF& actual, const QRectF& expected)
{
    // The tolerance covers expected values written to two decimals, such as 189.33 for 568 / 3.
    EXPECT_NEAR(actual.x(), expected.x(), 0.01);
    EXPECT_NEAR(actual.y(), expected.y(), 0.01);
    EXPECT_NEAR(actual.width(), expected.width(), 0.01);
    EXPECT_NEAR(actual.height(), expected.height(), 0.01);
}

} // namespace

TEST(BrainMapLayout, AWideAreaHasACardColumnOnEachSide)
{
    const BrainMapLayout layout {QSizeF(1000, 400)};
    EXPECT_TRUE(layout.wide());
    expectRect(layout.pictureArea(), QRectF(180, 0, 640, 400));
    // The height is the tighter limit here: 400 / 1086 = 0.3683, while 640 / 1448 would give
    // 0.442.
    EXPECT_NEAR(layout.transform().scale, 0.3683, 0.0001);
    expectRect(layout.card(ThreadKind::design), QRectF(0, 0, 164, 106));
    expectRect(layout.card(ThreadKind::long_), QRectF(836, 294, 164, 106));
    expectRect(layout.card(ThreadKind::execute), QRectF(0, 147, 164, 106));
    expectRect(layout.card(ThreadKind::orchestrate), QRectF(836, 0, 164, 106));
}

TEST(BrainMapLayout, ATallAreaHasACardRowAboveAndBelow)
{
    const BrainMapLayout layout {QSizeF(600, 500)};
    EXPECT_FALSE(layout.wide());
    expectRect(layout.pictureArea(), QRectF(0, 130, 600, 240));
    const BrainTransform transform = layout.transform();
    EXPECT_NEAR(transform.scale, 0.2210, 0.0001);
    // At this scale the picture is 1448 × 0.2210 = 320 wide, so centring it in 600 leaves 140 on
    // the left.
    EXPECT_NEAR(transform.origin.x(), 140, 0.01);
    EXPECT_NEAR(transform.origin.y(), 130, 0.01);
    expectRect(layout.card(ThreadKind::orchestrate), QRectF(205.33, 0, 189.33, 118));
    expectRect(layout.card(ThreadKind::build), QRectF(205.33, 382, 189.33, 118));
    expectRect(layout.card(ThreadKind::design), QRectF(5.33, 0, 189.33, 118));
    expectRect(layout.card(ThreadKind::long_), QRectF(405.33, 382, 189.33, 118));
}

TEST(BrainMapLayout, ExactlyTwoPointOneTimesAsWideIsStillTall)
{
    struct Case {
        QSizeF size;
        bool wide;
    };
    // The limit itself belongs to the tall side: 840 / 400 is exactly 2.1, and one unit more makes
    // it wide.
    for (const Case& c : {Case {QSizeF(840, 400), false}, Case {QSizeF(841, 400), true},
                          Case {QSizeF(210, 100), false}, Case {QSizeF(211, 100), true}}) {
        SCOPED_TRACE(c.size.width());
        EXPECT_EQ(BrainMapLayout {c.size}.wide(), c.wide);
    }
}

TEST(BrainMapLayout, AnAreaWithoutWidthOrHeightMapsEveryPointToTheCorner)
{
    // The last two sizes are not empty, but the cards leave no room for a picture. Scale 0 can't
    // be inverted, so toPicture must answer without dividing by it.
    for (const QSizeF size : {QSizeF(0, 0), QSizeF(1000, 0), QSizeF(50, 10), QSizeF(20, 48)}) {
        SCOPED_TRACE(size.width());
        const BrainTransform transform = BrainMapLayout {size}.transform();
        EXPECT_EQ(transform.scale, 0);
        for (const QPointF point : {QPointF(0, 0), QPointF(17, 3), QPointF(-50, 900)})
            EXPECT_EQ(transform.toPicture(point), QPointF(0, 0));
    }
}

TEST(BrainMapLayout, TheLeaderRunsFromTheAnchorToTheCardsNearEdgeWithAnElbow)
{
    BrainRegion region;
    region.kind = ThreadKind::design;
    region.calloutAnchor = QPointF(724, 543);
    const BrainGeometry geometry({region});

    const BrainMapLayout wide {QSizeF(1000, 400)};
    const QPainterPath leader = wide.leader(ThreadKind::design, geometry);
    ASSERT_EQ(leader.elementCount(), 3);
    const QPointF anchor = wide.transform().toView(QPointF(724, 543));
    EXPECT_NEAR(leader.elementAt(0).x, anchor.x(), 0.001);
    EXPECT_NEAR(leader.elementAt(0).y, anchor.y(), 0.001);
    // The card's right edge at its middle, above the anchor: the elbow sits 12 below it.
    EXPECT_NEAR(leader.elementAt(1).x, (anchor.x() + 164) / 2, 0.001);
    EXPECT_NEAR(leader.elementAt(1).y, 53 + 12, 0.001);
    EXPECT_NEAR(leader.elementAt(2).x, 164, 0.001);
    EXPECT_NEAR(leader.elementAt(2).y, 53, 0.001);

    const BrainMapLayout tall {QSizeF(600, 500)};
    const QPainterPath down = tall.leader(ThreadKind::design, geometry);
    ASSERT_EQ(down.elementCount(), 3);
    // In the tall arrangement the line ends at the middle of the card's bottom edge: 5.33 + 189.33
    // / 2 = 100.
    EXPECT_NEAR(down.elementAt(2).x, 100, 0.01);
    EXPECT_NEAR(down.elementAt(2).y, 118, 0.01);

    // The geometry holds the design region alone, so build has no anchor and its path stays empty.
    EXPECT_TRUE(wide.leader(ThreadKind::build, geometry).isEmpty());
}
