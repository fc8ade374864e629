// The marks of known services: their catalogue, colours in light and dark,
// monograms, fallback tints and how a tile is drawn.

#include "app/Style/AppPalette.h"
#include "app/Style/ServiceLogo.h"
#include "app/Style/ServiceLogoCatalog.h"
#include "app/Style/SystemStyle.h"
#include "tests/support/WidgetPicture.h"

#include <QGridLayout>
#include <QSvgRenderer>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Checks the service marks from the catalogue's rows up to the painted widget. The first tests ask
// ServiceLogoCatalog and ServiceLogo's functions for assets, tints, colours, monograms and sizes,
// with expected values written out. The later ones build ServiceLogo widgets, render them onto a
// transparent image with picture and count matching pixels with pixelsNear. Both parts meet in the
// colour: what ServiceLogo::color or the fallback tint returns for a palette is what the rendered
// pixels are compared with.
void expectColor(const QColor& color, double red, double green, double blue, const char* what)
{
    EXPECT_NEAR(color.redF(), red, 0.002) << what;
    EXPECT_NEAR(color.greenF(), green, 0.002) << what;
    EXPECT_NEAR(color.blueF(), blue, 0.002) << what;
    EXPECT_EQ(color.alphaF(), 1.0) << what;
}

// How many pixels of the logo's picture are near the colour.
int pixelsNear(const QImage& image, const QColor& color)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // The three channel differences are added up, so being off by 4, 4 and 3 (11) counts
            // and by 4, 4 and 4 (12) doesn't. Alpha is left out: a half-covered edge pixel of the
            // right colour can count too.
            if (std::abs(pixel.red() - color.red()) + std::abs(pixel.green() - color.green())
                    + std::abs(pixel.blue() - color.blue())
                < 12)
                ++count;
        }
    return count;
}

// What the logo draws, on nothing.
QImage picture(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // Without DrawWindowBackground the widget's background is not filled in, so untouched pixels
    // keep alpha 0.
    widget.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

} // namespace

TEST(ServiceLogoTest, TheCatalogueShipsAReadableMarkForEveryRowThatHasOne)
{
    const QHash<QString, ServiceLogoEntry>& entries = ServiceLogoCatalog::entries();
    EXPECT_EQ(entries.size(), 78);
    int marks = 0;
    for (auto row = entries.cbegin(); row != entries.cend(); ++row) {
        // A colour and an asset come together or not at all. Of the 78 rows, 66 have both and 12
        // have neither.
        EXPECT_EQ(row->hasAsset, row->hex.has_value()) << row.key().toStdString();
        EXPECT_EQ(ServiceLogoCatalog::assetURL(row.key()).has_value(), row->hasAsset) << row.key().toStdString();
        if (!row->hasAsset)
            continue;
        ++marks;
        QSvgRenderer* image = ServiceLogoCatalog::image(row.key());
        ASSERT_NE(image, nullptr) << row.key().toStdString();
        EXPECT_TRUE(image->isValid()) << row.key().toStdString();
        // Read once: the same mark comes back.
        EXPECT_EQ(ServiceLogoCatalog::image(row.key()), image);
    }
    EXPECT_EQ(marks, 66);
    EXPECT_EQ(entries.value("flydotio").title, "Fly.io");
    // Keys are matched as written, so a title such as "GitHub" finds no asset. A string with path
    // parts is no key either and gives null, not a picture from another folder.
    EXPECT_FALSE(ServiceLogoCatalog::assetURL("GitHub"));
    EXPECT_EQ(ServiceLogoCatalog::image("../brand/logo-mark"), nullptr);
}

TEST(ServiceLogoTest, ASlugWithoutAColourTakesItsHashedTint)
{
    // The tints are written out because a slug must get the same one on each run. A change to the
    // hash would recolour services and fail here. Different slugs may share a tint, as heroku and
    // openai do.
    const std::pair<const char*, TintColor> cases[] = {
        { "abc", TintColor::red },
        { "heroku", TintColor::pink },
        { "amazonwebservices", TintColor::gray },
        { "slack", TintColor::purple },
        { "playwright", TintColor::gray },
        { "firecrawl", TintColor::yellow },
        { "exa", TintColor::purple },
        { "openai", TintColor::pink },
        { "twilio", TintColor::gray },
        { "salesforce", TintColor::purple },
        { "microsoft", TintColor::orange },
        { "microsoftazure", TintColor::pink },
        { "context7", TintColor::gray },
    };
    for (const auto& [slug, tint] : cases)
        EXPECT_EQ(ServiceLogo::fallbackTint(slug), tint) << slug;
}

TEST(ServiceLogoTest, ColoursAreAdjustedToStayReadableInEachScheme)
{
    const QPalette light = appPalette(ColorScheme::light);
    const QPalette dark = appPalette(ColorScheme::dark);
    // In dark the green is used as it is. In light each channel is scaled by about 0.77, for
    // example 0.812 to 0.627, which darkens it and keeps the hue.
    expectColor(ServiceLogo::color("supabase", light), 0.191, 0.627, 0.430, "supabase light");
    expectColor(ServiceLogo::color("supabase", dark), 0x3F / 255.0, 0xCF / 255.0, 0x8E / 255.0, "supabase dark");
    // The opposite case: the dark violet stays as it is in light and is mixed with about 28 %
    // white in dark, so red goes from 0.212 to 0.431.
    expectColor(ServiceLogo::color("sentry", dark), 0.431, 0.406, 0.530, "sentry dark");
    expectColor(ServiceLogo::color("sentry", light), 0x36 / 255.0, 0x2D / 255.0, 0x59 / 255.0, "sentry light");
    expectColor(ServiceLogo::color("huggingface", light), 0.642, 0.529, 0.076, "huggingface light");
    for (const QPalette& palette : { light, dark }) {
        // This colour passes in both schemes unchanged.
        expectColor(ServiceLogo::color("discord", palette), 0x58 / 255.0, 0x65 / 255.0, 0xF2 / 255.0, "discord");
        // These slugs take the primary label colour, so they turn with the scheme instead of
        // having a hue adjusted.
        for (const char* grey : { "github", "railway", "vercel", "context7" })
            EXPECT_EQ(ServiceLogo::color(grey, palette), labelColor(LabelLevel::primary, palette)) << grey;
    }
    // A slug the catalogue does not know: its fallback tint, as the scheme draws it.
    EXPECT_EQ(ServiceLogo::color("abc", light), systemColor(TintColor::red, light));
}

TEST(ServiceLogoTest, AMonogramIsTheFirstTwoLettersOrDigits)
{
    const std::pair<const char*, const char*> cases[] = {
        { "Amazon Web Services", "AM" },
        { "Context7", "CO" },
        { "1Password", "1P" },
        { "a.b", "AB" },
        { "— !?", "??" },
        { "", "??" },
    };
    // The dash in one title is not ASCII, hence the explicit UTF-8 conversion.
    for (const auto& [title, monogram] : cases)
        EXPECT_EQ(ServiceLogo::monogram(QString::fromUtf8(title)), QString::fromUtf8(monogram)) << title;
}

TEST(ServiceLogoTest, ATileOf36HasCornersOf10AndAMarkOf20)
{
    EXPECT_EQ(ServiceLogo::cornerRadius(36), 10);
    // A tile leaves room around its mark, 8 on each side at 36. A bare logo gives the mark the
    // full side.
    EXPECT_EQ(ServiceLogo::markSide(36, ServiceLogo::Style::tile), 20);
    EXPECT_EQ(ServiceLogo::markSide(36, ServiceLogo::Style::bare), 36);
}

TEST(ServiceLogoTest, AKnownServiceDrawsItsMarkAndAnUnknownOneItsMonogram)
{
    const QPalette light = appPalette(ColorScheme::light);
    ServiceLogo supabase("supabase", "Supabase", 36, ServiceLogo::Style::bare);
    // The palette is set on the widget so that its colour matches the one asked for below,
    // whatever the application's own palette is.
    supabase.setPalette(light);
    EXPECT_TRUE(supabase.showsMark());
    // The mark in the logo's colour, and nothing outside its shape.
    const QImage mark = picture(supabase);
    // The picture has 36 * 36 = 1296 pixels. The bound of 200 is a loose one: it shows that the
    // shape is filled without fixing its exact area.
    EXPECT_GT(pixelsNear(mark, ServiceLogo::color("supabase", light)), 200);
    EXPECT_EQ(mark.pixelColor(0, 0).alpha(), 0);

    ServiceLogo unknown("abc", "Acme Builds", 36);
    unknown.setPalette(light);
    EXPECT_FALSE(unknown.showsMark());
    // A well-known service can lack a mark as well, and then it is treated like the unknown slug.
    ServiceLogo heroku("heroku", "Heroku", 36);
    EXPECT_FALSE(heroku.showsMark());
    const QImage monogram = picture(unknown);
    // "abc" hashes to red, so the letters AC are looked for in that colour. Their strokes cover
    // little, hence the low bound.
    EXPECT_GT(pixelsNear(monogram, systemColor(TintColor::red, light)), 20);
    // The tile behind it: the colour at 12 %.
    EXPECT_GT(monogram.pixelColor(4, 18).alpha(), 0);
}

TEST(ServiceLogoTest, PictureOfTwelveServiceTiles)
{
    QWidget grid;
    auto* layout = new QGridLayout(&grid);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    const std::pair<const char*, const char*> services[] = {
        { "github", "GitHub" },
        { "supabase", "Supabase" },
        { "sentry", "Sentry" },
        { "huggingface", "Hugging Face" },
        { "discord", "Discord" },
        { "stripe", "Stripe" },
        { "vercel", "Vercel" },
        { "postgresql", "PostgreSQL" },
        { "heroku", "Heroku" },
        { "openai", "OpenAI" },
        { "context7", "Context7" },
        { "acme", "Acme Builds" },
    };
    int index = 0;
    for (const auto& [slug, title] : services) {
        // Six tiles to a row: index 8, heroku, goes to row 1, column 2. Twelve services fill rows
        // 0 and 1, which leaves row 2 for the bare logo.
        layout->addWidget(new ServiceLogo(slug, title, 36), index / 6, index % 6);
        ++index;
    }
    auto* bare = new ServiceLogo("github", "GitHub", 24, ServiceLogo::Style::bare);
    layout->addWidget(bare, 2, 0);
    grid.setAutoFillBackground(true);
    // The size comes from the layout's hint, so the grid is as large as its tiles, gaps and
    // margins need.
    grid.resize(grid.sizeHint());
    saveWidgetPictures(grid, QStringLiteral("service-logos"));
}
