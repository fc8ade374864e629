// The engines' marks: their outlines, colours in light and dark, and the
// Gemini bitmap.

#include "app/Style/AppPalette.h"
#include "app/Style/ProviderChipLogo.h"
#include "app/Widgets/ProviderChipLogoView.h"
#include "tests/support/WidgetPicture.h"

#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Paints or measures the engines' marks and checks the result by geometry and by single pixels.
// The outline tests ask ProviderMark::path for a shape and probe it directly, while the colour and
// bitmap tests go through drawn, which paints one mark on a transparent square so that a pixel's
// alpha tells whether the mark covers it. The last test asserts nothing itself and hands a row of
// views to the picture helper.
QImage drawn(HarnessProvider provider, ColorScheme scheme, int side = 24)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    ProviderChipLogo::paint(painter, QRectF(0, 0, side, side), provider, appPalette(scheme));
    return image;
}

} // namespace

TEST(ProviderChipLogoTest, TheCodexRingIsCentredWithItsTwoRadii)
{
    const QPainterPath codex = ProviderMark::path(HarnessProvider::codex, QRectF(0, 0, 24, 24));
    const QRectF bounds = codex.boundingRect();
    EXPECT_NEAR(bounds.center().x(), 12, 0.01);
    EXPECT_NEAR(bounds.center().y(), 12, 0.01);
    EXPECT_NEAR(bounds.width() / 2, 9.5, 0.01);
    // The slanted direction has length 1 (0.36 + 0.64), so a radius times it is a true distance
    // from the centre. The four radii bracket the ring: its outer edge lies between 9.4 and 9.6,
    // its inner edge between 7.8 and 8.0.
    for (const QPointF direction : { QPointF(1, 0), QPointF(0, 1), QPointF(-0.6, 0.8) }) {
        const auto at = [&](double radius) { return QPointF(12, 12) + direction * radius; };
        EXPECT_FALSE(codex.contains(at(9.6)));
        EXPECT_TRUE(codex.contains(at(9.4)));
        EXPECT_TRUE(codex.contains(at(8.0)));
        EXPECT_FALSE(codex.contains(at(7.8)));
    }
    // The factor 1.2 is 24 / 20, which puts the point at (11.28, 12). That is well inside the
    // ring's hole, so a hit here can't come from the ring.
    EXPECT_TRUE(codex.contains(QPointF(9.4 * 1.2, 10 * 1.2))); // the chevron's point
    EXPECT_TRUE(ProviderMark::path(HarnessProvider::gemini, QRectF(0, 0, 24, 24)).isEmpty());
}

TEST(ProviderChipLogoTest, AWideRectangleStretchesTheMarks)
{
    for (const HarnessProvider provider : { HarnessProvider::claude, HarnessProvider::codex }) {
        const QRectF square = ProviderMark::path(provider, QRectF(0, 0, 24, 24)).boundingRect();
        // Twice as wide, equally high and moved by (10, 5). The ring's left edge at 12 - 9.5 = 2.5
        // should land at 10 + 2 * 2.5 = 15.
        const QRectF wide = ProviderMark::path(provider, QRectF(10, 5, 48, 24)).boundingRect();
        EXPECT_NEAR(wide.width(), square.width() * 2, 0.01);
        EXPECT_NEAR(wide.height(), square.height(), 0.01);
        EXPECT_NEAR(wide.left(), 10 + square.left() * 2, 0.01);
        EXPECT_NEAR(wide.top(), 5 + square.top(), 0.01);
    }
}

TEST(ProviderChipLogoTest, ClaudeKeepsItsOrangeAndCodexFollowsTheScheme)
{
    for (const ColorScheme scheme : { ColorScheme::light, ColorScheme::dark }) {
        EXPECT_EQ(drawn(HarnessProvider::claude, scheme).pixelColor(12, 12), QColor(0xD9, 0x77, 0x57));
        // At side 240 the ring runs from about 79 to 95 around the centre, so 87 is mid-band,
        // where edge smoothing can't mix the colour.
        const QColor ring = drawn(HarnessProvider::codex, scheme, 240).pixelColor(120 + 87, 120);
        EXPECT_EQ(ring, scheme == ColorScheme::dark ? QColor(Qt::white) : QColor(Qt::black));
    }
}

TEST(ProviderChipLogoTest, AMissingGeminiIconDrawsNothingAndKeepsItsRoom)
{
    QImage image(18, 18, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        // The painter's own scope ends the painting before the pixels are read.
        QPainter painter(&image);
        ProviderChipLogo::paintIcon(painter, QRectF(1, 1, 16, 16), QImage());
    }
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 18; ++x)
            ASSERT_EQ(image.pixelColor(x, y).alpha(), 0);
    // The view adds one unit on each side of the mark, so 16 becomes 18 with or without an icon.
    ProviderChipLogoView view(HarnessProvider::gemini, 16);
    EXPECT_EQ(view.size(), QSize(18, 18));
    // The shipped icon is there, and drawn.
    EXPECT_FALSE(ProviderChipLogo::antigravityIcon().isNull());
    EXPECT_GT(drawn(HarnessProvider::gemini, ColorScheme::light).pixelColor(12, 12).alpha(), 0);
}

TEST(ProviderChipLogoTest, PictureOfTheThreeEngineMarks)
{
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    for (const int size : { 16, 32, 64 })
        for (const HarnessProvider provider : { HarnessProvider::claude, HarnessProvider::codex, HarnessProvider::gemini })
            layout->addWidget(new ProviderChipLogoView(provider, size));
    row.setAutoFillBackground(true);
    row.resize(row.sizeHint());
    saveWidgetPictures(row, QStringLiteral("provider-marks"));
}
