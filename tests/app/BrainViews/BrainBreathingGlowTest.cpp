/*
 * Drives BrainBreathingGlow through its two flags, targeted and animating, and checks the opacity,
 * the shadow radius, the halo image and the time line that result. The flags together form the
 * animation key, and a change of key is what replaces or ends the breath; a new colour alone
 * repaints the halo. Where the image is examined, the frame size is set before configure.
 */
#include "app/Views/Brain/BrainBreathingGlow.h"

#include <QPointer>
#include <QTimeLine>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

QImage square()
{
    // A 20 × 20 opaque block in the middle, with 10 transparent pixels around it for the edges of
    // the silhouette.
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    for (int y = 10; y < 30; ++y)
        for (int x = 10; x < 30; ++x)
            image.setPixel(x, y, qRgba(0, 0, 0, 255));
    return image;
}

} // namespace

TEST(BrainBreathingGlow, EachStateHasItsOpacityShadowAndBreath)
{
    struct Case {
        bool targeted, animating;
        qreal opacity, shadow;
        std::optional<std::pair<qreal, qreal>> breath;
        const char* key;
    };
    for (const Case& c : {
             Case {false, false, 0.055, 8, std::nullopt, "false-false"},
             Case {false, true, 0.055, 8, std::pair {0.04, 0.07}, "false-true"},
             Case {true, false, 0.16, 12, std::nullopt, "true-false"},
             Case {true, true, 0.16, 12, std::pair {0.12, 0.2}, "true-true"},
         }) {
        SCOPED_TRACE(c.key);
        BrainBreathingGlow glow(square());
        glow.setFrameSize(QSizeF(20, 20), 1);
        glow.configure(Qt::red, c.targeted, c.animating);
        EXPECT_EQ(glow.animationKey().toStdString(), c.key);
        EXPECT_EQ(glow.staticOpacity(), c.opacity);
        EXPECT_EQ(glow.shadowRadius(), c.shadow);
        // A glow that doesn't animate has no time line at all, so a null breath() is the normal
        // answer there.
        ASSERT_EQ(glow.breath() != nullptr, c.breath.has_value());
        if (c.breath) {
            EXPECT_EQ(glow.breathRange(), *c.breath);
            EXPECT_EQ(glow.breath()->state(), QTimeLine::Running);
            // One breath in and out takes ten seconds, again and again.
            EXPECT_EQ(glow.breath()->duration(), 10000);
            // In QTimeLine a loop count of 0 means endless, not none.
            EXPECT_EQ(glow.breath()->loopCount(), 0);
            // The time line is already running, so the opacity can be anywhere in the range.
            EXPECT_GE(glow.presentedOpacity(), c.breath->first);
            EXPECT_LE(glow.presentedOpacity(), c.breath->second);
        } else {
            EXPECT_EQ(glow.presentedOpacity(), c.opacity);
        }
        // The halo is the tint, reaching past the silhouette by its shadow.
        const QImage& image = glow.image();
        ASSERT_FALSE(image.isNull());
        // The margin is twice the shadow radius on each side: 20 + 4 × 8 = 52, or 20 + 4 × 12 = 68
        // when targeted.
        EXPECT_EQ(image.width(), 20 + 4 * int(c.shadow));
        const QRgb centre = image.pixel(image.width() / 2, image.height() / 2);
        EXPECT_EQ(centre, qRgba(255, 0, 0, 255));
        // This row is three pixels outside the frame's top edge, for example row 13 with a margin
        // of 16, and the halo must still be visible there.
        EXPECT_GT(qAlpha(image.pixel(image.width() / 2, int(2 * c.shadow) - 3)), 0);
        EXPECT_EQ(image.pixel(0, 0), 0u);
    }
}

TEST(BrainBreathingGlow, AColourOnlyUpdateKeepsTheBreathRunning)
{
    BrainBreathingGlow glow(square());
    glow.setFrameSize(QSizeF(20, 20), 1);
    glow.configure(Qt::red, false, true);
    // A QPointer turns null when its object is deleted, so a time line that was replaced is
    // noticed even if the new one got the same address.
    const QPointer<QTimeLine> breath = glow.breath();
    ASSERT_NE(breath, nullptr);
    glow.configure(Qt::blue, false, true);
    EXPECT_NE(breath, nullptr);
    EXPECT_EQ(glow.breath(), breath);
    EXPECT_EQ(glow.image().pixel(glow.image().width() / 2, glow.image().height() / 2), qRgba(0, 0, 255, 255));

    // A change of a flag restarts it in the new range, the shadow wider at once.
    glow.configure(Qt::blue, true, true);
    ASSERT_NE(glow.breath(), nullptr);
    EXPECT_EQ(glow.breathRange(), (std::pair {0.12, 0.2}));
    EXPECT_EQ(glow.image().width(), 20 + 48);
    glow.configure(Qt::blue, true, false);
    EXPECT_EQ(glow.breath(), nullptr);
    EXPECT_EQ(glow.presentedOpacity(), 0.16);
}

TEST(BrainBreathingGlow, TheFirstConfigurationAlwaysApplies)
{
    BrainBreathingGlow glow(square());
    // The empty key differs from "false-false", so a first call with both flags off still counts
    // as a change.
    EXPECT_TRUE(glow.animationKey().isEmpty());
    glow.configure(Qt::green, false, false);
    EXPECT_EQ(glow.animationKey(), QStringLiteral("false-false"));
    EXPECT_EQ(glow.color(), QColor(Qt::green));
}
