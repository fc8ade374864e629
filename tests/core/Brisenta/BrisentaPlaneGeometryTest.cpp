/*
 * Checks the arithmetic that places artboards on a zoomable plane: stepping and clamping the
 * scale, zooming about a point, fitting one artboard, the plane's extent and the background grid.
 * The functions take a view or sizes and return new values, so the tests share no state. A screen
 * point is offset + scale * plane point throughout, and an empty optional means there is nothing
 * to apply.
 */
#include "core/Brisenta/BrisentaPlaneGeometry.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace mirovanti;
namespace G = BrisentaPlaneGeometry;

TEST(BrisentaPlaneGeometry, ZoomButtonsAndTheirLabel)
{
    // A step up multiplies by 1.25: 0.55 becomes 0.6875, shown as 69%. From 3.5 that would give
    // 4.375, which is held at the upper limit of 4; a step down from 0.05 stays at the lower one.
    EXPECT_DOUBLE_EQ(G::stepped(0.55, true), 0.6875);
    EXPECT_EQ(G::zoomLabel(G::stepped(0.55, true)), "69%");
    EXPECT_EQ(G::zoomLabel(0.55), "55%");
    EXPECT_EQ(G::zoomLabel(0.125), "13%"); // halves away from zero
    EXPECT_DOUBLE_EQ(G::stepped(0.05, false), 0.05);
    EXPECT_EQ(G::zoomLabel(0.05), "5%");
    EXPECT_DOUBLE_EQ(G::stepped(3.5, true), 4);
}

TEST(BrisentaPlaneGeometry, ZoomKeepsThePlanePointUnderThePointer)
{
    const BrisentaPlaneView view {0.55, QPointF(40, 40)};
    const QPointF pointer(300, 200);
    const QPointF planePoint = (pointer - view.offset) / view.scale;
    // The offset makes up for the new scale. The pointer is over plane point (472.7, 290.9), so at
    // 0.605 the offset moves from (40, 40) to about (14, 24).
    const auto zoomed = G::zoom(view, 1.1, pointer);
    ASSERT_TRUE(zoomed);
    EXPECT_DOUBLE_EQ(zoomed->scale, 0.605);
    EXPECT_NEAR(zoomed->offset.x() + zoomed->scale * planePoint.x(), pointer.x(), 1e-9);
    EXPECT_NEAR(zoomed->offset.y() + zoomed->scale * planePoint.y(), pointer.y(), 1e-9);
}

TEST(BrisentaPlaneGeometry, AtALimitZoomChangesNothing)
{
    // Already at a limit there is no new view at all, so the offset cannot drift while the scale
    // stands still. A zoom that only overshoots still applies: 3.9 * 2 = 7.8 becomes 4.
    EXPECT_FALSE(G::zoom({4, QPointF(10, 20)}, 1.5, QPointF(300, 300)));
    EXPECT_FALSE(G::zoom({0.05, QPointF(10, 20)}, 0.5, QPointF(300, 300)));
    const auto clamped = G::zoom({3.9, QPointF(0, 0)}, 2, QPointF(100, 0));
    ASSERT_TRUE(clamped);
    EXPECT_DOUBLE_EQ(clamped->scale, 4);
}

TEST(BrisentaPlaneGeometry, WheelFactor)
{
    // The factor is exponential in the wheel distance, so equal turns back and forth multiply to 1
    // and return to the same scale.
    EXPECT_NEAR(G::wheelFactor(1), std::exp(0.12), 1e-12);
    EXPECT_NEAR(G::wheelFactor(10 * 0.1), 1.1275, 1e-4);
    EXPECT_NEAR(G::wheelFactor(-1) * G::wheelFactor(1), 1, 1e-12);
}

TEST(BrisentaPlaneGeometry, FitAnArtboard)
{
    BrisentaArtboard phone {"Home", "Home.tsx", "", 390, 844, 1320, 40};
    // The height decides: 900 / 844 is far below 1200 / 390. At 0.9265 the phone is about 782
    // high, which leaves 48 above it and about 70 below.
    const auto fitted = G::fit(QSizeF(1200, 900), phone);
    ASSERT_TRUE(fitted);
    EXPECT_NEAR(fitted->scale, 0.9265, 1e-4);
    EXPECT_NEAR(fitted->offset.x() + fitted->scale * (phone.x + phone.width / 2), 600, 1e-9); // centred
    EXPECT_NEAR(fitted->offset.y() + fitted->scale * phone.y, 48, 1e-9);

    BrisentaArtboard tiny {"Dot", "Dot.tsx", "", 10, 10, 0, 0};
    // A small artboard is enlarged to twice its size at most, although the view has room for far
    // more.
    EXPECT_DOUBLE_EQ(G::fit(QSizeF(1200, 900), tiny)->scale, 2);
    EXPECT_FALSE(G::fit(QSizeF(0, 900), phone));
    EXPECT_FALSE(G::fit(QSizeF(1200, 0), phone));
}

TEST(BrisentaPlaneGeometry, PlaneSize)
{
    EXPECT_EQ(G::planeSize({}), QSizeF(80, 80));
    // The farthest edges count, and they may come from different artboards: right is 1320 + 390 =
    // 1710 against 1240, bottom is 2000 + 10 = 2010 against 800. The height gets 40 more than the
    // width, but not when there are no artboards.
    EXPECT_EQ(G::planeSize({{"A", "", "", 1200, 760, 40, 40}, {"B", "", "", 390, 2000, 1320, 10}}),
              QSizeF(1320 + 390 + 80, 2010 + 40 + 80));
}

TEST(BrisentaPlaneGeometry, Grid)
{
    EXPECT_FALSE(G::grid({0.25, QPointF()}));
    // Lines lie 24 plane units apart, so 24 * 0.26 = 6.24 on screen. The first line is the
    // offset's remainder: -20 gives -1.28, just left of the view, and 13 gives 0.52.
    const auto grid = G::grid({0.26, QPointF(-20, 13)});
    ASSERT_TRUE(grid);
    EXPECT_DOUBLE_EQ(grid->step, 6.24);
    EXPECT_DOUBLE_EQ(grid->first.x(), std::fmod(-20.0, 6.24)); // keeps the offset's sign
    EXPECT_DOUBLE_EQ(grid->first.y(), std::fmod(13.0, 6.24));
}
