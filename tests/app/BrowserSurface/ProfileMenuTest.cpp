// The app-wide browser's profiles, switched, made, recoloured, renamed and
// deleted from the menu of its profile chip.

#include "app/Views/BrowserSurface/ProfileMenu.h"

#include "app/Models/AppSettings.h"
#include "app/Models/BrowserProfiles.h"
#include "app/Views/BrowserSurface/BrowserSurface.h"
#include "app/Views/Sheets/RenameSheet.h"
#include "app/Web/GlobalBrowser.h"
#include "app/Web/WebController.h"
#include "app/Web/WebRegistry.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Works the profile menu of an app-wide BrowserSurface with real clicks and keys, then checks the
// shared BrowserProfiles, the browser's tabs and the registry behind it. openMenu clicks the
// surface's profile button and returns the menu; from there tests reach the new-profile sheet, the
// rename sheet and the delete confirmation through profileMenu(). Menus and sheets go away while a
// test runs, so they are asked for again and not kept. The profiles are shared between tests and
// put back to the default one around each.
struct ProfileMenuTest : ::testing::Test {
    QTemporaryDir folder {home() + QStringLiteral("/profiles-XXXXXX")};
    BrowserProfiles& profiles = BrowserProfiles::shared();
    std::unique_ptr<WebRegistry> registry;
    std::unique_ptr<GlobalBrowser> global;
    std::unique_ptr<BrowserSurface> surface;

    void SetUp() override
    {
        registry = std::make_unique<WebRegistry>(profiles, folder.filePath(QStringLiteral("WebProfiles")));
        global = std::make_unique<GlobalBrowser>(*registry, profiles, AppSettings::shared());
        // Set before the surface is made, so it comes up on the default profile whatever an
        // earlier test left current.
        profiles.setCurrentProfileID(BrowserProfiles::defaultProfileIdentifier);
        surface = std::make_unique<BrowserSurface>(*global, nullptr);
        surface->resize(900, 560);
        surface->show();
        // The clicks that follow need a window that is really on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(surface.get()));
    }

    void TearDown() override
    {
        // The surface uses the browser and the browser uses the registry, so they go in that
        // order.
        surface.reset();
        global.reset();
        registry.reset();
        // Walks a copy, since each remove alters the list itself.
        for (const BrowserProfile& profile : std::vector(profiles.profiles()))
            profiles.remove(profile.id);
        profiles.setCurrentProfileID(BrowserProfiles::defaultProfileIdentifier);
    }

    // Call it only while the menu is closed: the button toggles, and a second click would close
    // the menu. Returns null when no menu opened.
    QFrame* openMenu()
    {
        QTest::mouseClick(surface->profileButton(), Qt::LeftButton);
        // A guarded pointer, because events run during the wait below. If the menu were deleted in
        // that time, null is returned and not a dangling pointer.
        QPointer<QFrame> menu = surface->profileMenu()->menu();
        if (menu)
            (void)QTest::qWaitForWindowExposed(menu.data());
        return menu.data();
    }

    // Matches the whole visible text or the accessible name, so a button that shows no words can
    // be found too. Returns the first match, or null, which tests also use to show that a button
    // is absent. "Delete profile" does not match "Delete profile…".
    static QAbstractButton* button(QWidget* in, const QString& text)
    {
        for (QAbstractButton* candidate : in->findChildren<QAbstractButton*>())
            if (candidate->text() == text || candidate->accessibleName() == text)
                return candidate;
        return nullptr;
    }

    // Collects labels only. What stands on a button is not in the list and has to be looked up
    // with button().
    static QStringList texts(QWidget* in)
    {
        QStringList all;
        for (const QLabel* label : in->findChildren<QLabel*>())
            all << label->text();
        return all;
    }

    // Adds the profile and makes it current, which adding alone does not do. The returned value is
    // a copy: its ID stays good for lookups, but its name and tint do not follow later changes.
    BrowserProfile addWork()
    {
        const BrowserProfile work = *profiles.addProfile(QStringLiteral("Work"));
        profiles.setCurrentProfileID(work.id);
        return work;
    }
};

} // namespace

TEST_F(ProfileMenuTest, TheDefaultProfileAloneHasOneCheckedRowRenameAndNoDelete)
{
    QFrame* menu = openMenu();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->isVisible());
    const BrowserProfile personal = profiles.current();
    // The profile's own row is a button carrying its name, the same one that is clicked to switch
    // profiles.
    ASSERT_TRUE(button(menu, personal.name));
    EXPECT_TRUE(button(menu, QStringLiteral("Rename\u2026")));
    // No delete button is offered here, and the note checked below tells the user why.
    EXPECT_FALSE(button(menu, QStringLiteral("Delete profile\u2026")));
    const QStringList shown = texts(menu);
    EXPECT_TRUE(shown.contains("The first profile can\u2019t be deleted: it holds your original logins."));
    EXPECT_TRUE(shown.contains("BROWSING AS"));
    // The browser gave the profile its tab when it came on screen.
    EXPECT_TRUE(shown.contains("1 tab"));
    // Its plus is a drawn symbol: no installed font has the full-width plus sign.
    QAbstractButton* add = button(menu, QStringLiteral("New profile\u2026"));
    ASSERT_TRUE(add);
    EXPECT_FALSE(add->icon().isNull());
    EXPECT_FALSE(add->text().contains(QChar(0xFF0B)));
    saveWidgetPictures(*menu, QStringLiteral("profile-menu-default"));
}

TEST_F(ProfileMenuTest, ANewProfileStartsEmptyAndGreenAndBecomesCurrentWithItsTab)
{
    // A name typed before and left.
    QTest::mouseClick(button(openMenu(), QStringLiteral("New profile\u2026")), Qt::LeftButton);
    NewProfileSheet* sheet = surface->profileMenu()->newProfileSheet();
    ASSERT_TRUE(sheet);
    // Opening the sheet closes the menu, so openMenu can be used again afterwards.
    EXPECT_FALSE(surface->profileMenu()->menu());
    QTest::keyClicks(sheet->field(), QStringLiteral("Abandoned"));
    sheet->reject();
    // The sheet goes on a later turn. Without this wait the next lookup could return the old sheet
    // with the abandoned name still in it.
    QTRY_VERIFY(!surface->profileMenu()->newProfileSheet());

    QTest::mouseClick(button(openMenu(), QStringLiteral("New profile\u2026")), Qt::LeftButton);
    sheet = surface->profileMenu()->newProfileSheet();
    ASSERT_TRUE(sheet);
    // The second sheet starts afresh: an empty name, which keeps the create button disabled, and
    // green as the chosen tint.
    EXPECT_EQ(sheet->field()->text(), "");
    EXPECT_FALSE(sheet->createButton()->isEnabled());
    EXPECT_EQ(sheet->swatches()->selected(), TintColor::green);
    EXPECT_TRUE(sheet->swatches()->swatch(TintColor::green)->isChecked());
    // Typed with a space on either side; the profile made from it is called "Client", so the ends
    // are trimmed.
    QTest::keyClicks(sheet->field(), QStringLiteral(" Client "));
    QTest::mouseClick(sheet->swatches()->swatch(TintColor::orange), Qt::LeftButton);
    saveWidgetPictures(*sheet, QStringLiteral("profile-menu-new-profile"));
    // Return in the name field creates the profile, with no click on the create button.
    QTest::keyClick(sheet->field(), Qt::Key_Return);
    QTRY_VERIFY(!surface->profileMenu()->newProfileSheet());

    const BrowserProfile client = profiles.current();
    EXPECT_EQ(client.name, "Client");
    EXPECT_EQ(client.tint, TintColor::orange);
    EXPECT_NE(client.id, BrowserProfiles::defaultProfileIdentifier);
    // tabs() covers the current profile only: the default profile has a tab as well, yet the count
    // is 1. The new profile starts with none and is given one, hence the retry.
    QTRY_COMPARE(int(global->tabs().size()), 1);
    QFrame* menu = openMenu();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(texts(menu).contains("1 tab"));
    EXPECT_TRUE(button(menu, QStringLiteral("Delete profile\u2026")));
    saveWidgetPictures(*menu, QStringLiteral("profile-menu-two-profiles"));

    // Back to the first profile by its row.
    QTest::mouseClick(button(menu, profiles.profile(BrowserProfiles::defaultProfileIdentifier).name), Qt::LeftButton);
    EXPECT_EQ(profiles.currentProfileID(), BrowserProfiles::defaultProfileIdentifier);
    EXPECT_FALSE(surface->profileMenu()->menu());
}

TEST_F(ProfileMenuTest, ASwatchRecoloursAndRenameRenamesTheCurrentProfile)
{
    const BrowserProfile work = addWork();
    // The swatch takes effect on the click and leaves the menu open, so the next line can use the
    // same menu without opening it again.
    QTest::mouseClick(button(openMenu(), QStringLiteral("Teal")), Qt::LeftButton);
    EXPECT_EQ(profiles.profile(work.id).tint, TintColor::teal);
    QTest::mouseClick(button(surface->profileMenu()->menu(), QStringLiteral("Rename\u2026")), Qt::LeftButton);
    // Guarded because Return below finishes the sheet, which may then be deleted.
    QPointer<RenameSheet> sheet = surface->profileMenu()->renameSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->field()->text(), "Work");
    // Typing must replace the old name; without the selection the keys would only add to "Work".
    sheet->field()->selectAll();
    QTest::keyClicks(sheet->field(), QStringLiteral("Office"));
    QTest::keyClick(sheet->field(), Qt::Key_Return);
    // Looked up by ID, which a rename leaves alone.
    EXPECT_EQ(profiles.profile(work.id).name, "Office");
}

TEST_F(ProfileMenuTest, DeletingAProfileClosesItsTabsErasesItsDataAndCancellingChangesNothing)
{
    const BrowserProfile work = addWork();
    QTRY_COMPARE(int(global->tabs().size()), 1);
    const QUuid workTab = global->tabs().front().id;
    // The tab must have a live controller before the deletion, or its absence afterwards would
    // prove nothing.
    QTRY_VERIFY(registry->existingController(workTab));
    // A profile's data lies under the registry's root in a folder named by its ID, without braces
    // and in upper case.
    const QString data = folder.filePath(QStringLiteral("WebProfiles/") + work.id.toString(QUuid::WithoutBraces).toUpper());

    QTest::mouseClick(button(openMenu(), QStringLiteral("Delete profile\u2026")), Qt::LeftButton);
    QMessageBox* confirmation = surface->profileMenu()->deleteConfirmation();
    ASSERT_TRUE(confirmation);
    EXPECT_EQ(confirmation->text(), "Delete \u201CWork\u201D?");
    EXPECT_EQ(confirmation->informativeText(),
              "Its tabs close, and its cookies, logins and site data are erased from this computer. This can\u2019t be undone.");
    confirmation->button(QMessageBox::Cancel)->click();
    // The next "Delete profile…" must get a new dialog, so the cancelled one has to be gone first.
    QTRY_VERIFY(!surface->profileMenu()->deleteConfirmation());
    EXPECT_EQ(profiles.currentProfileID(), work.id);
    EXPECT_EQ(int(global->tabs().size()), 1);

    QTest::mouseClick(button(openMenu(), QStringLiteral("Delete profile\u2026")), Qt::LeftButton);
    confirmation = surface->profileMenu()->deleteConfirmation();
    ASSERT_TRUE(confirmation);
    // This button is found by its words, unlike Cancel, which has a standard role. The click
    // itself switches profile and closes the tabs, so the checks after it do not wait.
    button(confirmation, QStringLiteral("Delete profile"))->click();
    EXPECT_EQ(profiles.currentProfileID(), BrowserProfiles::defaultProfileIdentifier);
    EXPECT_EQ(int(profiles.profiles().size()), 1);
    // Goes through allTabs: the default profile is current again, so tabs() would hide a tab left
    // behind in the deleted one.
    for (const BrowserTab& tab : global->allTabs())
        EXPECT_NE(tab.profileID, std::optional(work.id));
    EXPECT_FALSE(registry->existingController(workTab));
    // The folder is erased after the click has returned, so up to 20 seconds are allowed for it to
    // disappear.
    QTRY_VERIFY_WITH_TIMEOUT(!QDir(data).exists(), 20000);
}

TEST_F(ProfileMenuTest, StoredProfilesAndTabsThatCouldNotBeReadAreSaidOnceAtTheTopOfTheMenu)
{
    // The menu is made as it opens: each picture opens it in its scheme.
    for (const auto& [scheme, name] : {std::pair {ColorScheme::light, "profile-menu-unreadable-light"},
                                       {ColorScheme::dark, "profile-menu-unreadable-dark"}}) {
        applyColorScheme(scheme);
        // Set again in each round, because a notice is shown once: opening the menu in the light
        // round uses it up.
        profiles.unreadableValue = QStringLiteral("browserProfiles.unreadable-20250101-090000");
        global->unreadableValue = QStringLiteral("globalBrowserTabs.unreadable-20250101-090000");
        QFrame* menu = openMenu();
        ASSERT_TRUE(menu);
        const QStringList shown = texts(menu);
        // The zero-width space after the dot gives the long settings key a place to wrap in the
        // narrow menu. It is part of the expected text.
        EXPECT_TRUE(shown.contains("The browsing profiles could not be read in full; the stored list was kept in the "
                                   "settings as browserProfiles.\u200Bunreadable-20250101-090000."));
        EXPECT_TRUE(shown.contains("The browser's tabs could not be read, so it started without them; they were kept "
                                   "in the settings as globalBrowserTabs.\u200Bunreadable-20250101-090000."));
        saveWidgetPicture(*menu, QString::fromLatin1(name));
        // A second click on the button closes the menu. The wait makes sure it is gone, or the
        // next openMenu would not get a new one.
        QTest::mouseClick(surface->profileButton(), Qt::LeftButton);
        ASSERT_TRUE(test::waitUntil([&] { return !surface->profileMenu()->menu(); }));
    }
    applyColorScheme(ColorScheme::light);
    QFrame* menu = openMenu();
    ASSERT_TRUE(menu);
    // Neither value was set again, so this menu carries no notice.
    EXPECT_TRUE(menu->findChildren<QLabel*>(QStringLiteral("unreadableNotice")).isEmpty());
}
