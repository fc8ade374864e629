// The section tile: a section's glyph, a web app's site icon or monogram, or
// a symbol, and the switch to the icon once it arrives.

#include "app/Models/AppSettings.h"
#include "app/System/WebAppStore.h"
#include "app/Views/SectionTile/SectionTile.h"
#include "app/Web/AppIcons.h"
#include "core/Foundation/Defaults.h"
#include "tests/app/Web/PageServer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Checks which look a section tile picks and when a live tile changes it. The fixture builds a web
// app store over cleared defaults and an icon cache in a temporary folder whose endpoints lead to
// a local address, so a web app there stays on its monogram. Tests either ask the static look
// function through the helper or build a tile and read its current look. One test adds a second
// cache, fed by a local page server, and waits for its tile to go from monogram to logo.
struct SectionTileTest : ::testing::Test {
    Defaults defaults { QStringLiteral("test.sectionTile") };
    // Members are built in declaration order, so defaults has to stay above settings, which is
    // built from it. The store and the icons are declared later and so are destroyed before both.
    AppSettings settings { defaults };
    QTemporaryDir folder;
    std::unique_ptr<WebAppStore> store;
    std::unique_ptr<AppIcons> icons;
    PageServer site;

    void SetUp() override
    {
        clearDefaults(defaults);
        store = std::make_unique<WebAppStore>(defaults, settings);
        // Nothing answers there: a site's icon is only what the cache folder holds.
        AppIconEndpoints nowhere;
        nowhere.scheme = QStringLiteral("http");
        // The address passed in is ignored, so whichever site a web app has, its lookup goes to
        // this one host.
        nowhere.siteHost = [](const QString&) { return QStringLiteral("127.0.0.1:9"); };
        nowhere.serviceHost = QStringLiteral("127.0.0.1:9");
        icons = std::make_unique<AppIcons>(folder.filePath(QStringLiteral("icons")), nowhere);
    }

    WebApp addApp(const QString& name, const QString& address)
    {
        // The result is dereferenced unchecked, so the name and address must be ones the store
        // accepts.
        return *store->addCustom(name, address);
    }

    SectionTile::Look look(const AppSection& section, qreal size = 38)
    {
        return SectionTile::look(section, size, *store, *icons);
    }
};

} // namespace

TEST_F(SectionTileTest, FixedSectionsShowTheirGlyphOrSymbol)
{
    const SectionTile::Look work = look(AppSection::work());
    EXPECT_EQ(work.content, SectionTile::Look::Content::glyph);
    // The sizes scale with the tile: 38 * 0.6 = 22.8 for the glyph and 38 * 0.26 = 9.88 for the
    // corner.
    EXPECT_DOUBLE_EQ(work.contentSize, 22.8);
    EXPECT_DOUBLE_EQ(work.cornerRadius, 9.88);
    EXPECT_FALSE(work.image.isNull());
    for (const AppSection& section : { AppSection::browser(), AppSection::storage() })
        EXPECT_EQ(look(section).content, SectionTile::Look::Content::glyph) << section.rawValue().toStdString();
    const SectionTile::Look design = look(AppSection::brisenta());
    EXPECT_EQ(design.content, SectionTile::Look::Content::symbol);
    EXPECT_EQ(design.text, QStringLiteral("square.grid.2x2"));
    EXPECT_EQ(design.tint, TintColor::purple);
    EXPECT_DOUBLE_EQ(design.contentSize, 38 * 0.44);
}

TEST_F(SectionTileTest, AWebAppShowsItsMonogramUntilItsIconArrives)
{
    const WebApp wiki = addApp(QStringLiteral("Team Wiki"), QStringLiteral("wiki.example.org"));
    const AppSection section = AppSection::webApp(wiki.id);
    // Stays alive to the end of the test as the counterpart of the tile that does get an icon.
    SectionTile tile(section, 38, *store, *icons);
    EXPECT_EQ(tile.currentLook().content, SectionTile::Look::Content::monogram);
    EXPECT_EQ(tile.currentLook().text, wiki.monogram());
    EXPECT_EQ(tile.currentLook().text, QStringLiteral("TW"));
    EXPECT_EQ(tile.currentLook().tint, wiki.tint);
    EXPECT_DOUBLE_EQ(tile.currentLook().contentSize, 38 * 0.34);

    // The site answers with its icon: the tile switches to it on white.
    QImage logo(64, 64, QImage::Format_ARGB32);
    logo.fill(QColor(200, 40, 40));
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    ASSERT_TRUE(logo.save(&png, "PNG"));
    // The page is in place before the server listens and before the second cache exists, so the
    // first request can already be answered.
    site.pages.insert(QStringLiteral("/apple-touch-icon.png"), png.data());
    ASSERT_TRUE(site.listen());
    AppIconEndpoints endpoints;
    endpoints.scheme = QStringLiteral("http");
    // The lambda uses the fixture's server. The cache holding it is a local of the test and is
    // gone before the fixture is.
    endpoints.siteHost = [this](const QString&) { return site.typed(QString()); };
    endpoints.serviceHost = site.typed(QString());
    AppIcons answering(folder.filePath(QStringLiteral("answered")), endpoints);
    SectionTile loading(section, 38, *store, answering);
    // Checked before any waiting: a tile has to start with the monogram instead of blocking until
    // the icon is loaded.
    EXPECT_EQ(loading.currentLook().content, SectionTile::Look::Content::monogram);
    ASSERT_TRUE(waitUntil([&] { return loading.currentLook().content == SectionTile::Look::Content::logo; }));
    EXPECT_DOUBLE_EQ(loading.currentLook().contentSize, 38 * 0.68);
    EXPECT_EQ(tile.currentLook().content, SectionTile::Look::Content::monogram) << "another cache, still without it";
}

TEST_F(SectionTileTest, AGoneWebAppIsAGrayGrid)
{
    // A freshly made id belongs to no app in the store, which is the state a section is in once
    // its app has been removed.
    const SectionTile::Look gone = look(AppSection::webApp(QUuid::createUuid()));
    EXPECT_EQ(gone.content, SectionTile::Look::Content::symbol);
    EXPECT_EQ(gone.text, QStringLiteral("square.grid.2x2"));
    EXPECT_EQ(gone.tint, TintColor::gray);
}

TEST_F(SectionTileTest, Pictures)
{
    // The row sits on the stack and owns the layout and the tiles, so they are deleted at the end
    // of the test, before the store and the cache they were built with.
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    layout->setContentsMargins(10, 10, 10, 10);
    const WebApp wiki = addApp(QStringLiteral("Team Wiki"), QStringLiteral("wiki.example.org"));
    for (const AppSection& section : { AppSection::work(), AppSection::browser(), AppSection::storage(),
             AppSection::brisenta(), AppSection::webApp(wiki.id), AppSection::webApp(QUuid::createUuid()) })
        layout->addWidget(new SectionTile(section, 38, *store, *icons, &row));
    row.show();
    saveWidgetPictures(row, QStringLiteral("section-tiles"));
}
