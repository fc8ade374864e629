// The launcher's tiles: the core sections, then the web apps once each.

#include "app/System/AppLauncher.h"

#include <gtest/gtest.h>

using namespace mirovanti;

// Checks that the launcher lists the core sections, then the pinned web apps in pin order, then
// the other available ones, and Work alone when browser and storage are switched off.
TEST(AppLauncherTest, TheCoreThenEachWebAppOnceOrWorkAlone)
{
    const AppSection mail = AppSection::webApp(QUuid::createUuid());
    const AppSection notes = AppSection::webApp(QUuid::createUuid());
    const AppSection wiki = AppSection::webApp(QUuid::createUuid());
    const std::vector<AppSection> pinned { AppSection::work(), notes, AppSection::brisenta(), mail };
    const std::vector<AppSection> available { AppSection::work(), AppSection::brisenta(), mail, wiki, notes };
    struct Case {
        bool browserAndStorage;
        std::vector<AppSection> tiles;
    };
    // Notes and mail come from the pins and wiki from the available list, where mail and notes are
    // not taken again. Brisenta is in both lists and still gets no tile.
    const Case cases[] = {
        { true, { AppSection::work(), AppSection::browser(), AppSection::storage(), notes, mail, wiki } },
        { false, { AppSection::work() } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppLauncher::sections(pinned, available, c.browserAndStorage), c.tiles) << c.browserAndStorage;
    EXPECT_EQ(AppLauncher::sections({}, {}, true), AppLauncher::core());
}
