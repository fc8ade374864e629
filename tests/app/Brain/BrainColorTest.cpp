/*
 * Pins the colour `brainColor` gives for chosen engine and kind pairs, and checks that on each of
 * three engines the kinds stay distinct.
 */
#include "app/Brain/BrainColor.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace mirovanti;

TEST(BrainColor, EachKindTurnsItsEnginesColourInHueAndLightness)
{
    struct Case {
        HarnessProvider provider;
        ThreadKind kind;
        double hue, saturation, brightness;
    };
    for (const Case& c : {
             Case {HarnessProvider::claude, ThreadKind::orchestrate, 0.7483, 0.4243, 1.0},
             Case {HarnessProvider::codex, ThreadKind::research, 0.4566, 0.8081, 0.7673},
             Case {HarnessProvider::gemini, ThreadKind::design, 0.5197, 0.9522, 1.0},
         }) {
        SCOPED_TRACE(toString(c.kind).toStdString());
        const QColor color = brainColor(c.provider, c.kind);
        // The tolerance forgives rounding only: an expected hue of 0.7483 accepts 0.7478 to
        // 0.7488.
        EXPECT_NEAR(color.hsvHueF(), c.hue, 0.0005);
        EXPECT_NEAR(color.hsvSaturationF(), c.saturation, 0.0005);
        EXPECT_NEAR(color.valueF(), c.brightness, 0.0005);
        EXPECT_EQ(color.alphaF(), 1.0);
    }
}

TEST(BrainColor, NeighbouringKindsOnOneEngineDiffer)
{
    for (const auto provider : {HarnessProvider::claude, HarnessProvider::codex, HarnessProvider::gemini}) {
        QSet<QRgb> colours;
        for (const auto& [kind, name] : EnumNames<ThreadKind>::table)
            colours.insert(brainColor(provider, kind).rgb());
        // The set merges equal colours, so two kinds that come out as the same 8-bit RGB value
        // would lower the count.
        EXPECT_EQ(colours.size(), 6);
    }
}
