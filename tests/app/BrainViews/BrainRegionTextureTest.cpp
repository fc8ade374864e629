/*
 * Drives the animated texture of one brain region and reads back its ring, swell, glow, tint and
 * cross-fade. A fixture builds the texture from the shared resources and gives it a frame; a test
 * then hands update() a set of inputs, lets the event loop run the animations and checks the
 * result. The first update() is a baseline that plays nothing, so a test changes ticket,
 * targeting, colour or activity in a later call to set something off. The animations run in real
 * time, so the waits poll up to a timeout.
 */
#include "app/Views/Brain/BrainRegionTexture.h"
#include "app/Brain/BrainColor.h"
#include "app/Brain/BrainResources.h"
#include "app/Views/Brain/BrainBreathingGlow.h"
#include "tests/support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QTimeLine>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// The shipped orchestrate region at the scale of a 1000 × 400 map.
struct RegionFixture {
    // The order of these members matters: the region is a reference into the resources and the
    // texture is built from both, so the resources come first and go last.
    std::shared_ptr<const BrainResources> resources = BrainResources::shared();
    const BrainRegion& region = *resources->geometry().region(ThreadKind::orchestrate);
    BrainRegionTexture texture {region, resources->texture(region.id()), resources->opaqueTexture(region.id())};

    RegionFixture()
    {
        const qreal scale = 0.3683;
        // Position and size are both scaled, so the frame keeps its place in the map. The tint
        // test uses the same 0.3683 to find a pixel, so the two numbers must change together.
        texture.setFrame(QRectF(region.visibleBounds.topLeft() * scale, region.visibleBounds.size() * scale), scale, 1);
    }
    BrainRegionTexture::Inputs inputs(int ticket = 0) const
    {
        return {.color = brainColor(HarnessProvider::claude, ThreadKind::orchestrate), .ticket = ticket, .active = true};
    }
};

} // namespace

TEST(BrainRegionTexture, TwoAssignmentsCloseTogetherShowOneRingHiddenAfterTheSecond)
{
    RegionFixture fixture;
    BrainRegionTexture& texture = fixture.texture;
    // The first appearance, with assignments already counted, plays nothing.
    texture.update(fixture.inputs(3));
    EXPECT_FALSE(texture.rippleVisible());

    QSignalSpy hidden(&texture, &BrainRegionTexture::rippleHidden);
    texture.update(fixture.inputs(4));
    EXPECT_TRUE(texture.rippleVisible());
    EXPECT_EQ(texture.ripple(), 0);
    // The second assignment has to come while the first ring is well under way, or its fall back
    // to 0 would show nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return texture.ripple() > 0.3; }, test::eventTimeoutMs));
    EXPECT_TRUE(texture.rippleVisible());

    // The second restarts the ring from the anchor; the first one's end leaves it alone.
    texture.update(fixture.inputs(5));
    QElapsedTimer sinceSecond;
    sinceSecond.start();
    EXPECT_EQ(texture.ripple(), 0);
    ASSERT_TRUE(hidden.wait(test::eventTimeoutMs));
    // Part of the first ring's run was over before this timer started, so a hide caused by its end
    // would come too early to pass.
    EXPECT_GE(sinceSecond.elapsed(), 880);
    EXPECT_FALSE(texture.rippleVisible());
    EXPECT_EQ(hidden.count(), 1);
    EXPECT_EQ(texture.ripple(), 1);
}

TEST(BrainRegionTexture, TheRingShowsOnlyInsideTheRegion)
{
    RegionFixture fixture;
    BrainRegionTexture& texture = fixture.texture;
    texture.update(fixture.inputs(0));
    texture.update(fixture.inputs(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return texture.ripple() > 0.5; }, test::eventTimeoutMs));
    // The image is 40 pixels larger than the frame each way and the frame is drawn at (20, 20),
    // which leaves a margin of 20 on every side. The row read below, y = 2, lies 18 pixels above
    // the frame.
    QImage frame(texture.frame().size().toSize() + QSize(40, 40), QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    QPainter painter(&frame);
    painter.translate(-texture.frame().topLeft() + QPointF(20, 20));
    texture.paint(painter);
    painter.end();
    // Nothing beyond the frame but the faint glow: no ring stroke outside.
    for (int x = 0; x < frame.width(); ++x)
        EXPECT_LT(qAlpha(frame.pixel(x, 2)), 40) << x;
}

TEST(BrainRegionTexture, ReduceMotionPlaysNoRingNoSwellAndNoBreath)
{
    RegionFixture fixture;
    BrainRegionTexture& texture = fixture.texture;
    BrainRegionTexture::Inputs inputs = fixture.inputs(0);
    inputs.reduceMotion = true;
    texture.update(inputs);
    // Ticket, targeting and colour change in one update, so each effect gets its cause and only
    // reduceMotion holds them back.
    inputs.ticket = 1;
    inputs.targeted = true;
    inputs.color = brainColor(HarnessProvider::codex, ThreadKind::orchestrate);
    texture.update(inputs);
    EXPECT_FALSE(texture.rippleVisible());
    EXPECT_EQ(texture.swell(), 1);
    EXPECT_EQ(texture.glow().breath(), nullptr);
    // Still drawn, steady at the targeted level, the new tint at once.
    EXPECT_EQ(texture.glow().presentedOpacity(), 0.16);
    EXPECT_FALSE(texture.crossFading());
}

TEST(BrainRegionTexture, TargetingSwellsTheRegionAndBrightensItsGlow)
{
    RegionFixture fixture;
    BrainRegionTexture& texture = fixture.texture;
    texture.update(fixture.inputs());
    EXPECT_EQ(texture.swell(), 1);
    QTimeLine* breath = texture.glow().breath();
    ASSERT_NE(breath, nullptr);
    BrainRegionTexture::Inputs targeted = fixture.inputs();
    targeted.targeted = true;
    texture.update(targeted);
    // Waits for equality and not for a threshold: the swell has to land exactly on its end value.
    ASSERT_TRUE(QTest::qWaitFor([&] { return texture.swell() == 1.015; }, test::eventTimeoutMs));
    EXPECT_EQ(texture.glow().breathRange(), (std::pair {0.12, 0.2}));
    // Inactive: the breath stops, the swell stays.
    targeted.active = false;
    texture.update(targeted);
    EXPECT_EQ(texture.glow().breath(), nullptr);
    EXPECT_EQ(texture.swell(), 1.015);
}

TEST(BrainRegionTexture, ANewTintIsMadeOnTheChangeAndCrossFadesIn)
{
    RegionFixture fixture;
    BrainRegionTexture& texture = fixture.texture;
    texture.update(fixture.inputs());
    // A QImage copy shares its data and keeps its cache key, so this still identifies the first
    // tint after the texture has moved on.
    const QImage claude = texture.tinted();
    ASSERT_FALSE(claude.isNull());
    EXPECT_EQ(claude.size(), texture.frame().size().toSize());
    BrainRegionTexture::Inputs codex = fixture.inputs();
    codex.color = brainColor(HarnessProvider::codex, ThreadKind::orchestrate);
    texture.update(codex);
    EXPECT_NE(texture.tinted().cacheKey(), claude.cacheKey());
    EXPECT_TRUE(texture.crossFading());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !texture.crossFading(); }, test::eventTimeoutMs));

    // Tinted pixels lean to the engine's colour: codex is green.
    const QImage& tinted = texture.tinted();
    // The image starts at the frame's corner and not at the map's, so the anchor is made relative
    // to the visible bounds before it is scaled.
    const QPoint centre = ((fixture.region.calloutAnchor - fixture.region.visibleBounds.topLeft()) * 0.3683).toPoint();
    const QColor pixel = QColor::fromRgba(tinted.pixel(centre));
    EXPECT_EQ(pixel.alpha(), 255);
    EXPECT_GT(pixel.green(), pixel.red());
    EXPECT_GT(pixel.green(), pixel.blue());
    // Back to the first colour: its image comes from the cache.
    texture.update(fixture.inputs());
    // An equal cache key means the same image data, which a newly made image with equal pixels
    // would not give.
    EXPECT_EQ(texture.tinted().cacheKey(), claude.cacheKey());
}
