/*
 * Follows a region's seam from mask to image: brainDistanceField measures how deep each pixel lies
 * inside the mask, and brainSeamImage turns those depths into a dark band of a given width.
 * BrainSeams puts a cache around the two, with widths rounded to quarter pixels as brainSeamKey
 * does. Distances are in thirds of a pixel, 3 for a straight step and 4 for a diagonal one. The
 * opaque copy of a texture is checked separately at the end.
 */
#include "app/Brain/BrainSeams.h"
#include "app/Brain/BrainResources.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Opaque but for a transparent bottom-right corner; the top-left corner is
// just opaque enough (alpha 128) to count as inside, the other just not.
QImage fivePixelFixture()
{
    QImage image(5, 5, QImage::Format_ARGB32_Premultiplied);
    image.fill(qRgba(0, 0, 0, 255));
    image.setPixel(0, 0, qRgba(0, 0, 0, 128));
    image.setPixel(4, 4, qRgba(0, 0, 0, 127));
    return image;
}

} // namespace

TEST(BrainSeams, TheDistanceFieldCountsTheBorderAsOutside)
{
    const BrainDistanceField field = brainDistanceField(fivePixelFixture());
    EXPECT_EQ(field.width, 5);
    EXPECT_EQ(field.height, 5);
    // The escapes are octal, so \10 is 8: the centre is two diagonal steps of 4 from the
    // transparent corner, shorter than three straight steps of 3 to the border. The length is
    // passed because the last byte is 0 and would otherwise end the string early.
    const QByteArray expected = QByteArray::fromRawData("\3\3\3\3\3"
                                                        "\3\6\6\6\3"
                                                        "\3\6\10\6\3"
                                                        "\3\6\6\4\3"
                                                        "\3\3\3\3\0",
                                                        25);
    EXPECT_EQ(field.d.toHex(' ').toStdString(), expected.toHex(' ').toStdString());
}

TEST(BrainSeams, DistancesStopAt255)
{
    QImage large(200, 200, QImage::Format_ARGB32_Premultiplied);
    large.fill(Qt::black);
    const BrainDistanceField field = brainDistanceField(large);
    // The centre is 100 pixels from the outside, which would be 300 and no longer fits a byte.
    EXPECT_EQ(uchar(field.d[100 * 200 + 100]), 255);
    EXPECT_EQ(uchar(field.d[0]), 3);
}

TEST(BrainSeams, WidthsAreCountedInQuarterPixelsOfAtLeastTwo)
{
    struct Case {
        double pixels;
        const char* key;
    };
    // The width times four is rounded, halves upwards: 1.1 gives 4.4 and so 4, 1.125 gives 4.5 and
    // so 5. Negative and infinite widths fall back to the minimum of 2, while a huge finite one
    // stops at 344, or 86 pixels.
    for (const Case& c : {Case {0.3, "orchestrate-2"}, Case {0.9, "orchestrate-4"}, Case {1.0, "orchestrate-4"},
                          Case {1.1, "orchestrate-4"}, Case {1.125, "orchestrate-5"}, Case {-3, "orchestrate-2"},
                          Case {std::numeric_limits<double>::infinity(), "orchestrate-2"}, Case {1e12, "orchestrate-344"}}) {
        SCOPED_TRACE(c.pixels);
        EXPECT_EQ(brainSeamKey(QStringLiteral("orchestrate"), c.pixels).toStdString(), c.key);
    }
}

TEST(BrainSeams, TheSeamIsADarkBandInsideTheOutline)
{
    // Half a pixel wide: the edge pixels (a third of distance 3 = 1 pixel in)
    // are half covered, the ones further in not at all.
    const QImage seam = brainSeamImage(brainDistanceField(fivePixelFixture()), 0.5);
    ASSERT_EQ(seam.size(), QSize(5, 5));
    const auto bytes = [&](int x, int y) {
        const uchar* pixel = seam.constScanLine(y) + 4 * x;
        return std::vector<int> {pixel[0], pixel[1], pixel[2], pixel[3]};
    };
    // The fourth byte is the coverage, width + 1 - distance / 3 held between 0 and 1: here 0.5 + 1
    // - 1 = 0.5, or 127 of 255.
    EXPECT_EQ(bytes(0, 2), (std::vector<int> {8, 9, 10, 127}));
    EXPECT_EQ(bytes(1, 1), (std::vector<int> {0, 0, 0, 0}));
    // A pixel outside has distance 0, which that sum would cover fully, so it has to be left out
    // explicitly.
    EXPECT_EQ(bytes(4, 4), (std::vector<int> {0, 0, 0, 0}));
    // Two pixels wide: distance 6 (two pixels in) is fully covered.
    const QImage wide = brainSeamImage(brainDistanceField(fivePixelFixture()), 2);
    EXPECT_EQ(wide.constScanLine(1)[4 * 1 + 3], 255);
    // Distance 8: a third covered.
    EXPECT_EQ(wide.constScanLine(2)[4 * 2 + 3], 85);
}

TEST(BrainSeams, ImagesAreMadeOncePerRegionAndQuarterPixelStep)
{
    int lookups = 0;
    BrainSeams seams([&](const QString&) {
        ++lookups;
        return fivePixelFixture();
    });
    // 0.9 and 1.1 both round to four quarters and must share one image, hence the comparison of
    // addresses.
    const QImage& first = seams.image(QStringLiteral("build"), 0.9);
    const QImage& second = seams.image(QStringLiteral("build"), 1.1);
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(seams.imageCount(), 1);
    seams.image(QStringLiteral("build"), 0.3);
    EXPECT_EQ(seams.imageCount(), 2);
    // The second width needs a new image but not a new lookup of the region's mask.
    EXPECT_EQ(lookups, 1);
}

TEST(BrainSeams, AnOpaqueCopyBlackensTransparentPixelsAndKeepsOpaqueOnes)
{
    // A new QImage has undefined contents, so all three pixels are set. In this format setPixel
    // stores the value as given, already multiplied by alpha.
    QImage texture(3, 1, QImage::Format_ARGB32_Premultiplied);
    texture.setPixel(0, 0, qRgba(0, 0, 0, 0));
    texture.setPixel(1, 0, qRgba(200, 100, 30, 255));
    texture.setPixel(2, 0, qRgba(50, 25, 10, 128));
    const QImage opaque = brainOpaqueCopy(texture);
    EXPECT_EQ(opaque.pixel(0, 0), qRgba(0, 0, 0, 255));
    EXPECT_EQ(opaque.pixel(1, 0), qRgba(200, 100, 30, 255));
    // Half covered: the colour is taken back out of the premultiplication.
    EXPECT_EQ(opaque.pixel(2, 0), qRgba(99, 49, 19, 255));
    EXPECT_FALSE(opaque.hasAlphaChannel());
}
