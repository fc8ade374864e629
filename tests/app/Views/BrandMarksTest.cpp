// The brand palette, images and the two views that draw them.
#include "app/Style/AppPalette.h"
#include "app/Style/Brand.h"
#include "app/Style/BrandMarks.h"
#include "app/Style/AppResources.h"
#include "tests/support/WidgetPicture.h"

#include <QHBoxLayout>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

TEST(Brand, PaletteValues)
{
    EXPECT_EQ(Brand::accent, QColor(52, 211, 153));
    // rgb() includes the alpha and qRgb() sets it to 255, so this also requires the colour to be
    // opaque.
    EXPECT_EQ(Brand::onAccent.rgb(), qRgb(9, 43, 34));
    EXPECT_EQ(Brand::textSecondary.alpha(), 255);
}

TEST(BrandImages, EveryImageShipsAndASquareMarkIsSquare)
{
    for (const QImage* image : {&BrandImages::mark(), &BrandImages::markSmall(), &BrandImages::lockupDark(),
                                &BrandImages::lockupLight()})
        EXPECT_FALSE(image->isNull());
    EXPECT_EQ(BrandImages::mark().width(), BrandImages::mark().height());
    // Compares addresses, not pixels: both calls must return the same object, and the tests below
    // rely on that to tell which image a view uses.
    EXPECT_EQ(&BrandImages::mark(), &BrandImages::mark()) << "read once and shared";
    EXPECT_EQ(AppResources::path(QStringLiteral("no-such-image"), QStringLiteral("png"), QStringLiteral("brand")),
              std::nullopt);
}

TEST(BrandMark, SmallVariantUpTo32Points)
{
    // The limit is inclusive: 32 still takes the small image and 32.5 takes the full one. The
    // address stays good after the temporary view is gone because the image is the shared one.
    EXPECT_EQ(&BrandMark(32).image(), &BrandImages::markSmall());
    EXPECT_EQ(&BrandMark(32.5).image(), &BrandImages::mark());
    EXPECT_EQ(BrandMark(48).size(), QSize(48, 48));
    EXPECT_EQ(BrandMark(16).accessibleName(), QStringLiteral("Mirovanti"));
}

TEST(BrandLockup, FrameAndSchemeFollowTheAppearance)
{
    BrandLockup lockup(20);
    EXPECT_EQ(lockup.width(), 73) << "20 × 3.625 = 72.5, rounded";
    EXPECT_EQ(lockup.height(), 20);
    // One lockup is asked after both switches, so an image fixed at construction would fail one of
    // the two checks.
    applyColorScheme(ColorScheme::dark);
    EXPECT_EQ(&lockup.image(), &BrandImages::lockupDark());
    applyColorScheme(ColorScheme::light);
    EXPECT_EQ(&lockup.image(), &BrandImages::lockupLight());
}

TEST(BrandMarks, Pictures)
{
    QWidget row;
    row.setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(&row);
    // Adding a view to the row's layout makes it a child of the row, which then deletes it.
    layout->addWidget(new BrandMark(64));
    layout->addWidget(new BrandMark(24));
    layout->addWidget(new BrandLockup(40));
    row.resize(row.sizeHint());
    test::saveWidgetPictures(row, QStringLiteral("brand-marks"));
    const QImage picture = row.grab().toImage();
    // The first item is the 64 point mark. Its centre would keep the window colour if nothing were
    // painted there.
    const QPoint centre = row.layout()->itemAt(0)->widget()->geometry().center();
    EXPECT_NE(picture.pixelColor(centre), row.palette().color(QPalette::Window)) << "the mark is drawn";
}

} // namespace
