// The app's sections: their stored names, titles, tints, glyphs and symbols,
// and the monogram of a web app.

#include "app/Style/Symbols.h"
#include "app/System/AppSection.h"
#include "app/System/WebApp.h"
#include "app/System/WebAppStore.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Checks how a section turns into stored text and back, and what it shows for itself. Built-in
// sections have fixed titles, tints and symbols, while a web app's section carries an id and looks
// up its name and tint in the shared WebAppStore. The one test that fills that store therefore has
// to empty it again. The id here is in upper case, the form in which sections are written.
const QString upperID = QStringLiteral("6B1A9C2E-4F3D-4B8A-9E2F-1C0D5A7B3E91");

} // namespace

TEST(AppSectionTest, StoredNamesParseExactly)
{
    // The words and the "app:" prefix must match in case, but the id's own case is free. "design"
    // reads as Work. Braces around the id are refused although QUuid would accept them, so the
    // parser has to check the text's form as well.
    const std::pair<QString, std::optional<AppSection>> cases[] = {
        { QStringLiteral("work"), AppSection::work() },
        { QStringLiteral("browser"), AppSection::browser() },
        { QStringLiteral("brisenta"), AppSection::brisenta() },
        { QStringLiteral("storage"), AppSection::storage() },
        { QStringLiteral("design"), AppSection::work() },
        { QStringLiteral("app:") + upperID, AppSection::webApp(QUuid(upperID)) },
        { QStringLiteral("app:") + upperID.toLower(), AppSection::webApp(QUuid(upperID)) },
        { QStringLiteral("Work"), std::nullopt },
        { QStringLiteral("APP:") + upperID, std::nullopt },
        { QStringLiteral("app:x"), std::nullopt },
        { QStringLiteral("app:{") + upperID + QStringLiteral("}"), std::nullopt },
        { QStringLiteral("app:"), std::nullopt },
        { QString(), std::nullopt },
    };
    for (const auto& [raw, expected] : cases)
        EXPECT_EQ(AppSection::fromRawValue(raw), expected) << raw.toStdString();
}

TEST(AppSectionTest, AWebAppWritesItsIdInUpperCaseAndParsesBack)
{
    // Parsed from lower case and written in upper case: reading and writing a name brings it to
    // one form.
    const AppSection parsed = *AppSection::fromRawValue(QStringLiteral("app:") + upperID.toLower());
    EXPECT_EQ(parsed.rawValue(), QStringLiteral("app:") + upperID);
    for (const AppSection& section :
        { AppSection::work(), AppSection::browser(), AppSection::brisenta(), AppSection::storage(), parsed })
        EXPECT_EQ(AppSection::fromRawValue(section.rawValue()), section) << section.rawValue().toStdString();
}

TEST(AppSectionTest, EachSectionHasItsTitleTintGlyphAndSymbol)
{
    struct Case {
        AppSection section;
        const char* title;
        TintColor tint;
        bool glyph;
        const char* symbol;
    };
    // An app section whose web app the store does not hold.
    const AppSection gone = AppSection::webApp(QUuid::createUuid());
    // The glyph column tells whether the section has a picture of its own. The two without one
    // share a symbol.
    const Case cases[] = {
        { AppSection::work(), "Work", TintColor::blue, true, "folder.fill" },
        { AppSection::browser(), "Browser", TintColor::teal, true, "globe" },
        { AppSection::brisenta(), "Brisenta Design", TintColor::purple, false, "square.grid.2x2" },
        { AppSection::storage(), "Storage", TintColor::orange, true, "internaldrive.fill" },
        { gone, "App", TintColor::gray, false, "square.grid.2x2" },
    };
    for (const Case& c : cases) {
        const std::string name = c.section.rawValue().toStdString();
        EXPECT_EQ(c.section.title(), QString::fromUtf8(c.title)) << name;
        EXPECT_EQ(c.section.tint(), c.tint) << name;
        const std::optional<QImage> glyph = c.section.glyph();
        EXPECT_EQ(glyph.has_value(), c.glyph) << name;
        // A glyph that is present must also have loaded, since a null image would draw nothing.
        if (glyph)
            EXPECT_FALSE(glyph->isNull()) << name;
        EXPECT_EQ(c.section.symbol(), QString::fromUtf8(c.symbol)) << name;
        // Checked for sections with a glyph too, so each symbol name here has to be a known one.
        EXPECT_TRUE(hasSymbol(c.section.symbol())) << name;
    }
}

TEST(AppSectionTest, AWebAppsSectionTakesItsNameAndTint)
{
    const WebApp wiki { QUuid::createUuid(), QStringLiteral("Team Wiki"), QStringLiteral("https://wiki.example"),
        TintColor::green };
    // title() and tint() take no store, so the app has to be put into the shared one.
    WebAppStore::shared().setPinned({ wiki });
    EXPECT_EQ(AppSection::webApp(wiki.id).title(), QStringLiteral("Team Wiki"));
    EXPECT_EQ(AppSection::webApp(wiki.id).tint(), TintColor::green);
    // The shared store outlives this test, and an app left in it would be seen by later ones.
    WebAppStore::shared().setPinned({});
}

TEST(AppSectionTest, AMonogramIsTwoInitialsOrTheFirstTwoCharacters)
{
    // Two or more words give the initials of the first two, and extra spaces don't count as words.
    // A single word gives up to two characters, so "a" stays one letter and an empty name gives an
    // empty monogram.
    const std::pair<const char*, const char*> cases[] = {
        { "Team Wiki", "TW" },
        { "  team   wiki  notes ", "TW" },
        { "notes", "NO" },
        { "a", "A" },
        { "", "" },
    };
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    for (const auto& [name, monogram] : cases)
        EXPECT_EQ((WebApp { {}, QString::fromUtf8(name), {}, TintColor::gray }.monogram()), QString::fromUtf8(monogram))
            << name;
}
