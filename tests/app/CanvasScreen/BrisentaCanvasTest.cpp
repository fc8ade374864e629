// The canvas plane driven by real events: the zoom pill, the wheel, Ctrl
// scrolls, trackpad pans and pinches over its own window only, drags, taps
// that activate and the fit that follows, and a plane of shots at rest.

#include "app/Views/Canvas/BrisentaCanvas.h"
#include "app/Views/Canvas/ArtboardTile.h"
#include "app/Views/Canvas/CanvasButton.h"
#include "tests/app/CanvasScreen/CanvasScreenFixture.h"
#include "tests/support/PaintCount.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QWheelEvent>
#include <cmath>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Drives a canvas of artboards through synthetic Qt wheel, pinch, mouse and button events and
// checks the scale and offset that result. Boards get stored shots first, then the canvas is built
// over the fixture's shared workspace, given its inputs, sized and shown, and the events follow. A
// board point lands on screen at offset + scale * point, and most expected numbers below come from
// that formula with the starting view of scale 0.55 and offset (40, 40). The remaining tests cover
// which board becomes active, when its tile goes live, and that a plane of still shots stops
// painting.
class BrisentaCanvasTest : public CanvasScreenFixture {
protected:
    BrisentaCanvasTest() { project(); }

    // Inputs go in before the size and the show, so the canvas has its boards when it first
    // appears. The wait for exposure is an EXPECT because this function returns a value: a timeout
    // marks the test failed, yet the canvas is still handed back.
    std::unique_ptr<BrisentaCanvas> plane(std::vector<BrisentaArtboard> boards, QSize size = QSize(1200, 900),
                                          BrisentaCanvasMode mode = BrisentaCanvasMode::hand)
    {
        auto made = std::make_unique<BrisentaCanvas>(workspace);
        made->setInputs({std::move(boards), offlineTheme(), std::nullopt, design(), mode, false});
        made->resize(size);
        made->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(made.get()));
        return made;
    }
    // Boards with current shots, so their tiles show still images.
    std::vector<BrisentaArtboard> shotBoards(int count, double width = 390, double height = 844)
    {
        std::vector<BrisentaArtboard> boards;
        for (int i = 0; i < count; ++i) {
            const QString id = QStringLiteral("Board%1").arg(i);
            // The shot is stored with the same code the board below carries and at the board's
            // width, and before a canvas exists to look for it. The hue step of 37 gives
            // neighbouring boards different colours.
            putShot(id, int(width), QSize(int(width), int(height)), plainBoard, std::nullopt,
                    QColor::fromHsv((i * 37) % 360, 90, 230));
            // Boards sit in one row with gaps of 80: at the default width their left edges are 40,
            // 510, 980 and so on.
            boards.push_back({id, id + QStringLiteral(".tsx"), plainBoard, width, height, 40 + i * (width + 80), 40});
        }
        return boards;
    }
    // The position is local to the target, and the global one is derived from it so that the two
    // agree. An angle of 120 is one notch of an ordinary mouse wheel; an empty pixel delta marks
    // input that has no trackpad deltas.
    static void wheel(QWidget& target, QPointF at, QPoint pixels, QPoint angle, Qt::KeyboardModifiers modifiers = {})
    {
        QWheelEvent event(at, target.mapToGlobal(at), pixels, angle, Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&target, &event);
    }
    static bool wheelTaken(QWidget& target, QPointF at, QPoint pixels, QPoint angle)
    {
        QWheelEvent event(at, target.mapToGlobal(at), pixels, angle, Qt::NoButton, {}, Qt::NoScrollPhase, false);
        // Qt creates events accepted, so the flag is cleared first; otherwise an event that no
        // handler touched could still read as taken.
        event.ignore();
        QApplication::sendEvent(&target, &event);
        return event.isAccepted();
    }
};

// Keeps the wheel events it gets.
class WheelTarget : public QWidget {
public:
    int wheels = 0;

protected:
    void wheelEvent(QWheelEvent* event) override
    {
        ++wheels;
        event->accept();
    }
};

} // namespace

TEST_F(BrisentaCanvasTest, ZoomPill)
{
    auto canvas = plane({});
    EXPECT_EQ(canvas->view().scale, 0.55);
    EXPECT_EQ(canvas->view().offset, QPointF(40, 40)); // the first position
    EXPECT_EQ(canvas->zoomText(), "55%");
    click(canvas->zoomInButton());
    // One click multiplies the scale by 1.25: 0.55 * 1.25 = 0.6875, and the pill shows 68.75
    // rounded to 69%.
    EXPECT_DOUBLE_EQ(canvas->view().scale, 0.6875);
    EXPECT_EQ(canvas->zoomText(), "69%");
    EXPECT_EQ(canvas->view().offset, QPointF(40, 40)); // about the plane's origin
    for (int i = 0; i < 30; ++i)
        click(canvas->zoomOutButton());
    EXPECT_DOUBLE_EQ(canvas->view().scale, 0.05);
    EXPECT_EQ(canvas->zoomText(), "5%");
}

TEST_F(BrisentaCanvasTest, AtTheLimitsTheWheelChangesNothing)
{
    auto canvas = plane(shotBoards(1));
    // At 1.25 a click, nine clicks take 0.55 past 4, so twelve leave spare ones that must stay at
    // the limit.
    for (int i = 0; i < 12; ++i)
        click(canvas->zoomInButton());
    ASSERT_EQ(canvas->view().scale, 4);
    const BrisentaPlaneView before = canvas->view();
    wheel(*canvas, QPointF(500, 400), {}, QPoint(0, 120));
    // The whole view is compared, not just the scale: zooming about (500, 400) with a factor that
    // was not limited would leave the scale at 4 but still shift the offset.
    EXPECT_EQ(canvas->view(), before);
    for (int i = 0; i < 40; ++i)
        click(canvas->zoomOutButton());
    const BrisentaPlaneView least = canvas->view();
    wheel(*canvas, QPointF(500, 400), {}, QPoint(0, -120));
    EXPECT_EQ(canvas->view(), least);
}

TEST_F(BrisentaCanvasTest, WheelCtrlScrollAndPinchZoomAboutThePointer)
{
    auto canvas = plane(shotBoards(2));
    const QPointF pointer(700, 300);
    // Turns the pointer's screen position back into a plane point using the current view. Zooming
    // about the pointer means this point stays put: at the start it is x = (700 - 40) / 0.55 =
    // 1200, and it must still be 1200 after the zoom.
    const auto planePoint = [&] { return (pointer - canvas->view().offset) / canvas->view().scale; };

    QPointF under = planePoint();
    wheel(*canvas, pointer, {}, QPoint(0, 120)); // a mouse wheel zooms
    // The factor is exponential in the angle, exp(120 / 1000), about 1.1275, so equal turns up and
    // down cancel out. Here 0.55 becomes about 0.620.
    EXPECT_NEAR(canvas->view().scale, 0.55 * std::exp(0.12), 1e-9);
    EXPECT_NEAR(planePoint().x(), under.x(), 1e-9);
    EXPECT_NEAR(planePoint().y(), under.y(), 1e-9);

    double scale = canvas->view().scale;
    // This event carries pixel deltas, which without Ctrl would pan. With Ctrl it must zoom by the
    // same factor as the wheel notch.
    wheel(*canvas, pointer, QPoint(0, 10), QPoint(0, 120), Qt::ControlModifier); // a trackpad with Ctrl
    EXPECT_NEAR(canvas->view().scale, scale * std::exp(0.12), 1e-9);

    scale = canvas->view().scale;
    under = planePoint();
    // A pinch reports a relative change, so the value 0.1 means a factor of 1 + 0.1.
    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, pointer, pointer,
                              canvas->mapToGlobal(pointer), 0.1, QPointF(), 1);
    QApplication::sendEvent(canvas.get(), &pinch);
    EXPECT_NEAR(canvas->view().scale, scale * 1.1, 1e-9);
    EXPECT_NEAR(planePoint().x(), under.x(), 1e-9);
    EXPECT_NEAR(planePoint().y(), under.y(), 1e-9);

    // Over a tile too: the plane takes it before the tile.
    ArtboardTile* tile = canvas->tiles().at(0);
    // The zooms about x = 700 have pushed the first board partly off the left side, its left edge
    // now near -192 and its right edge near 108. Aiming at the centre of the visible part keeps
    // the pointer inside the canvas.
    const QRect visible = tile->geometry() & canvas->rect();
    ASSERT_FALSE(visible.isEmpty());
    scale = canvas->view().scale;
    wheel(*tile, QPointF(tile->mapFromParent(visible.center())), {}, QPoint(0, 120));
    EXPECT_NEAR(canvas->view().scale, scale * std::exp(0.12), 1e-9);
}

TEST_F(BrisentaCanvasTest, ATrackpadScrollPansByItsDeltas)
{
    auto canvas = plane(shotBoards(1));
    const BrisentaPlaneView before = canvas->view();
    // The pixel delta is the pan, one to one; the larger angle delta must not be used, nor the
    // scale touched.
    wheel(*canvas, QPointF(300, 300), QPoint(-37, 12), QPoint(-111, 36));
    EXPECT_EQ(canvas->view().scale, before.scale);
    EXPECT_EQ(canvas->view().offset, before.offset + QPointF(-37, 12));
    const QPoint corner = canvas->tiles().at(0)->pos();
    // A tile's corner is the board's screen position rounded down: -37 + 40 + 22 = 25 across and
    // 12 + 40 + 22 = 74 down. The first 40 is the view's offset, the last one the board's own
    // position.
    EXPECT_EQ(corner, QPoint(int(std::floor(-37 + 40 + 0.55 * 40)), int(std::floor(12 + 40 + 0.55 * 40))));
}

TEST_F(BrisentaCanvasTest, AScrollOverAnotherWindowReachesIt)
{
    auto canvas = plane(shotBoards(1));
    WheelTarget other;
    other.resize(400, 400);
    other.move(canvas->pos());
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    const BrisentaPlaneView before = canvas->view();
    // The same place on screen as the canvas, but another window's.
    QWheelEvent event(QPointF(100, 100), canvas->mapToGlobal(QPointF(100, 100)), {}, QPoint(0, 120), Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    // Sent straight to the other window, so the canvas may not claim it just because the global
    // position falls within its own area.
    QApplication::sendEvent(&other, &event);
    EXPECT_EQ(other.wheels, 1);
    EXPECT_EQ(canvas->view(), before);
    // A hidden canvas takes nothing.
    canvas->hide();
    EXPECT_FALSE(wheelTaken(*canvas, QPointF(100, 100), {}, QPoint(0, 120)));
}

TEST_F(BrisentaCanvasTest, DraggingPansAndAShortMoveIsATap)
{
    auto canvas = plane(shotBoards(2), QSize(1200, 900), BrisentaCanvasMode::interact);
    const QPointF start = canvas->view().offset;
    // Bare plane: at this scale the second board ends near x = 535 and y = 526. The next move, (5,
    // 3), is about 5.8 points long.
    QTest::mousePress(canvas.get(), Qt::LeftButton, {}, QPoint(600, 700));
    QTest::mouseMove(canvas.get(), QPoint(605, 703));
    EXPECT_EQ(canvas->view().offset, start); // under 10 points: no drag
    QTest::mouseMove(canvas.get(), QPoint(640, 720));
    QTest::mouseMove(canvas.get(), QPoint(650, 760));
    QTest::mouseRelease(canvas.get(), Qt::LeftButton, {}, QPoint(650, 760));
    // The pan is measured from the press, so the distance covered before the drag was recognised
    // is included: (650 - 600, 760 - 700).
    EXPECT_EQ(canvas->view().offset, start + QPointF(50, 60));
    EXPECT_FALSE(canvas->activeBoard());

    // A drag that starts on a tile pans as well.
    ArtboardTile* second = canvas->tiles().at(1);
    const QPoint onTile = second->geometry().center();
    QTest::mousePress(canvas.get(), Qt::LeftButton, {}, onTile);
    QTest::mouseMove(canvas.get(), onTile + QPoint(-30, 0));
    QTest::mouseRelease(canvas.get(), Qt::LeftButton, {}, onTile + QPoint(-30, 0));
    // The second drag adds to the first: 50 - 30 = 20 across, with 60 down unchanged. In this mode
    // a tap on the tile would have activated it, so the drag must not count as one.
    EXPECT_EQ(canvas->view().offset, start + QPointF(20, 60));
    EXPECT_FALSE(canvas->activeBoard());
}

TEST_F(BrisentaCanvasTest, HandModeIgnoresTapsInteractActivatesAndFits)
{
    std::vector<BrisentaArtboard> boards = shotBoards(2);
    auto canvas = plane(boards);
    click(canvas->tiles().at(1), Qt::LeftButton, QPoint(10, 30));
    EXPECT_FALSE(canvas->activeBoard());

    canvas->setInputs({boards, offlineTheme(), std::nullopt, design(), BrisentaCanvasMode::interact, false});
    click(canvas->tiles().at(1), Qt::LeftButton, QPoint(10, 30));
    ASSERT_EQ(canvas->activeBoard(), QStringLiteral("Board1"));
    // The fit's animation ends on the fitted scale exactly.
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas->view().scale == (900.0 - 96 - 22) / 844; }, test::eventTimeoutMs));
    EXPECT_NEAR(canvas->view().scale, 0.9265, 1e-4);
    const BrisentaArtboard& board = boards[1];
    const BrisentaPlaneView fitted = canvas->view();
    // The board's middle, x = 510 + 195 = 705, lands on the canvas's middle at 600, and its top
    // edge lands at 48.
    EXPECT_NEAR(fitted.offset.x() + fitted.scale * (board.x + board.width / 2), 600, 1e-6);
    EXPECT_NEAR(fitted.offset.y() + fitted.scale * board.y, 48, 1e-6);
    ArtboardTile* live = canvas->tiles().at(1);
    EXPECT_TRUE(live->isLive());
    EXPECT_NE(live->liveView(), nullptr);
    EXPECT_FALSE(canvas->tiles().at(0)->isLive());

    // Back in the hand mode no tile is live, and the same one is again after.
    canvas->setInputs({boards, offlineTheme(), std::nullopt, design(), BrisentaCanvasMode::hand, false});
    EXPECT_FALSE(canvas->tiles().at(1)->isLive());
    EXPECT_EQ(canvas->tiles().at(1)->liveView(), nullptr);
    // No tap comes before this, so the canvas itself must have kept the active board while the
    // hand mode was on.
    canvas->setInputs({boards, offlineTheme(), std::nullopt, design(), BrisentaCanvasMode::inspect, false});
    EXPECT_TRUE(canvas->tiles().at(1)->isLive());
}

TEST_F(BrisentaCanvasTest, ATinyBoardIsNeverFittedPastTwo)
{
    // By height alone the fit would be 782 / 30, about 26, so the cap decides the scale.
    std::vector<BrisentaArtboard> boards = {{"Dot", "Dot.tsx", plainBoard, 40, 30, 40, 40}};
    putShot("Dot", 40, QSize(40, 30));
    auto canvas = plane(boards, QSize(1200, 900), BrisentaCanvasMode::interact);
    canvas->activate(boards[0]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas->view().scale == 2; }, test::eventTimeoutMs));
}

TEST_F(BrisentaCanvasTest, ActivatingBeforeTheCanvasHasASizeOnlyMarksIt)
{
    std::vector<BrisentaArtboard> boards = shotBoards(1);
    // Built directly because plane() would size and show it.
    BrisentaCanvas canvas(workspace);
    canvas.setInputs({boards, offlineTheme(), std::nullopt, design(), BrisentaCanvasMode::interact, false});
    canvas.activate(boards[0]);
    EXPECT_EQ(canvas.activeBoard(), QStringLiteral("Board0"));
    EXPECT_EQ(canvas.view().scale, 0.55);
}

TEST_F(BrisentaCanvasTest, APlaneOfThirtyShotsIsQuietAtRest)
{
    auto canvas = plane(shotBoards(30));
    // The row runs far beyond the window, yet tiles exist for the boards out of sight too.
    ASSERT_EQ(canvas->tiles().size(), 30u);
    // A running page could repaint by itself and spoil the count, so still shots are a
    // precondition.
    for (ArtboardTile* tile : canvas->tiles())
        ASSERT_EQ(tile->liveView(), nullptr);
    // After a zoom and a pan, whose frames sample the shots fast, the smooth frame comes once and then nothing.
    wheel(*canvas, QPointF(400, 300), {}, QPoint(0, 120));
    wheel(*canvas, QPointF(400, 300), QPoint(-30, 5), QPoint(-90, 15));
    const PaintsAtRest paints = paintsAtRest(*canvas, 1000);
    EXPECT_EQ(paints.count, 0) << paints.describe().toStdString();
}

TEST_F(BrisentaCanvasTest, Picture)
{
    auto canvas = plane(shotBoards(3, 390, 700), QSize(1200, 700));
    click(canvas->zoomOutButton());
    // Waits for the first tile to settle after the zoom, so the pictures do not catch it still
    // moving.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !canvas->tiles().at(0)->isMoving(); }, test::eventTimeoutMs));
    saveWidgetPictures(*canvas, QStringLiteral("canvas-plane"));
}
