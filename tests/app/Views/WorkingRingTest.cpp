/*
 * Checks the activity mark and the working ring, with motion allowed and with motion reduced.
 * ReduceMotionScope sets that state before a widget is shown and puts it back at the end of its
 * scope. The tests then read the running animation, what was applied, or grabbed pictures. For the
 * turning ring the test sets the animation's time itself, so equal times can be compared as equal
 * pictures.
 */
#include "tests/support/TestEnvironment.h"
#include "tests/support/Animations.h"
#include "app/Widgets/WorkingRing.h"
#include "tests/support/WidgetPicture.h"

#include <QApplication>
#include <QVariantAnimation>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// The old state is read in the initialiser, before the body changes it. Declared ahead of the
// widgets, the scope outlives them, so they never see the state switch back.
struct ReduceMotionScope {
    explicit ReduceMotionScope(bool reduce) : previous(QApplication::isEffectEnabled(Qt::UI_General))
    {
        QApplication::setEffectEnabled(Qt::UI_General, !reduce);
    }
    ~ReduceMotionScope() { QApplication::setEffectEnabled(Qt::UI_General, previous); }
    bool previous;
};

} // namespace

TEST(ActivityMark, EqualAnimationKeepsRunningAndChangesRestart)
{
    ReduceMotionScope motion(false);
    QWidget window;
    auto* mark = new ActivityMarkView(&window);
    mark->setGeometry(0, 0, 12, 12);
    window.show();
    const ActivityPulse pulse {.duration = 0.8, .opacity = {0.4, 1}, .scale = {0.8, 1}};
    mark->setMark(Qt::green, 0, 1, pulse);
    QVariantAnimation* running = mark->runningAnimation();
    ASSERT_NE(running, nullptr);
    // It moves with the indicators' frames.
    EXPECT_TRUE(test::waitUntil([&] { return running->currentTime() > 0; }));
    mark->setMark(Qt::green, 0, 1, pulse);
    // The same object must still be running: setting an equal mark again does not start the pulse
    // over.
    EXPECT_EQ(mark->runningAnimation(), running);

    ActivityPulse slower = pulse;
    slower.duration = 1.2;
    mark->setMark(Qt::green, 0, 1, slower);
    ASSERT_NE(mark->runningAnimation(), nullptr);
    // One cycle goes there and back, so 1.2 seconds make 2 * 1200 = 2400 milliseconds.
    EXPECT_EQ(mark->runningAnimation()->duration(), 2400);
    EXPECT_EQ(mark->runningAnimation()->currentTime(), 0);

    // Hidden (through its window) it stops; shown again it starts over.
    window.hide();
    EXPECT_EQ(mark->runningAnimation(), nullptr);
    EXPECT_FALSE(mark->activeAnimation().has_value());
    window.show();
    ASSERT_NE(mark->runningAnimation(), nullptr);
    // The pulse set last is remembered while hidden, and needs no new setMark when the window
    // returns.
    EXPECT_EQ(mark->activeAnimation(), std::optional<ActivityAnimation>(slower));
}

TEST(ActivityMark, AppearanceAppliedOnceAndReduceMotionStandsStill)
{
    ReduceMotionScope motion(true);
    ActivityMarkView mark;
    mark.resize(16, 16);
    mark.show();
    mark.setMark(Qt::red, 2, 0.25, ActivityRotation {1});
    EXPECT_EQ(mark.runningAnimation(), nullptr);
    ASSERT_TRUE(mark.applied().has_value());
    EXPECT_EQ(mark.applied()->strokeEnd, 0.25);
    const QImage quarter = mark.grab().toImage();
    mark.setMark(Qt::red, 0, 1, ActivityRotation {1});
    const QImage dot = mark.grab().toImage();
    EXPECT_NE(quarter, dot);
    // The filled dot covers its centre; the quarter ring does not.
    const auto isRed = [](const QColor& c) { return c.red() > 200 && c.green() < 80 && c.blue() < 80; };
    // (8, 8) is the middle of the 16 by 16 mark.
    EXPECT_TRUE(isRed(dot.pixelColor(8, 8)));
    EXPECT_FALSE(isRed(quarter.pixelColor(8, 8)));
}

TEST(WorkingRing, TrackLightAndReduceMotion)
{
    QColor half(0, 122, 255);
    half.setAlphaF(0.5f);
    {
        // The braces end this scope before the next one starts, so the second saves the restored
        // state and not this one.
        ReduceMotionScope motion(false);
        WorkingRing ring(half, 18, 2);
        ring.show();
        ASSERT_NE(ring.runningAnimation(), nullptr);
        EXPECT_EQ(ring.runningAnimation()->duration(), 1150);
        EXPECT_NEAR(ring.trackColor().alphaF(), 0.08, 0.005);
        EXPECT_EQ(ring.size(), QSize(18, 18));
    }
    ReduceMotionScope motion(true);
    WorkingRing still(QColor(0, 122, 255), 18, 2);
    still.show();
    EXPECT_EQ(still.runningAnimation(), nullptr);
    const QImage picture = still.grab().toImage();
    int drawn = 0;
    // Counts pixels with any alpha at all, so the faint track is included.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            drawn += picture.pixelColor(x, y).alpha() > 0;
    EXPECT_GT(drawn, 20); // the faint track and the still light
    test::saveWidgetPictures(still, QStringLiteral("working-ring"));

    WorkingTraceView trace;
    trace.resize(40, 20);
    // A square of side 60 around the middle (20, 10) of the 40 by 20 view: 20 - 30 = -10 and 10 -
    // 30 = -20.
    EXPECT_EQ(trace.gradientRect(), QRectF(-10, -20, 60, 60));
}

TEST(WorkingRing, LightTurnsWithItsAnimationAndEachPlaceLooksTheSameAgain)
{
    ReduceMotionScope motion(false);
    WorkingRing ring(QColor(0, 122, 255), 18, 2);
    ring.show();
    // Until the fade-in is over, two pictures at the same angle could still differ in opacity.
    ASSERT_TRUE(test::waitForAnimations(ring)); // its fade-in
    QVariantAnimation* running = ring.runningAnimation();
    ASSERT_NE(running, nullptr);
    running->setCurrentTime(0);
    const QImage start = ring.grab().toImage();
    running->setCurrentTime(running->duration() / 2);
    const QImage half = ring.grab().toImage();
    // For a turn of 1150 this is 1725, which is 575 into the second turn and must look like 575 in
    // the first.
    running->setCurrentTime(running->duration() + running->duration() / 2);
    EXPECT_EQ(ring.grab().toImage(), half); // the next turn
    running->setCurrentTime(0);
    EXPECT_NE(start, half);
    EXPECT_EQ(ring.grab().toImage(), start);
}
