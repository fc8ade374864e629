// The launcher: its heading, tiles and pin badges over a store of its own,
// opening and pinning sections, and the "Add a Site" sheet.

#include "app/Models/AppSettings.h"
#include "app/System/AppLauncher.h"
#include "app/System/WebAppStore.h"
#include "app/Views/Launcher/AppLauncherView.h"
#include "app/Views/Launcher/CustomAppSheet.h"
#include "app/Views/Launcher/LauncherCell.h"
#include "app/Web/AppIcons.h"
#include "core/Foundation/Defaults.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEnterEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Drives the launcher view, its tiles and the add-site sheet with real mouse and key events, over
// settings, a store and an icon folder that belong to one test. SetUp seeds the pins and then
// builds the store and the icons, which shown() needs before it can make a view. What a click does
// comes back through the shared fixture state: the section name in the settings, the two counters
// and the record of pins. A view's callbacks write into the fixture, so a view must not outlive
// the test that made it.
struct AppLauncherViewTest : ::testing::Test {
    // Declaration order matters: the settings are built from the defaults, and as members go in
    // reverse order, the icons and store are gone before the settings, folder and defaults.
    Defaults defaults { QStringLiteral("test.appLauncher") };
    AppSettings settings { defaults };
    QTemporaryDir folder;
    std::unique_ptr<WebAppStore> store;
    std::unique_ptr<AppIcons> icons;
    int dismissed = 0;
    int addSiteAsked = 0;
    // The section written when the store was asked to pin, for each pin.
    std::vector<std::pair<QString, QString>> pinnedWhileShowing;

    void SetUp() override
    {
        clearDefaults(defaults);
        // Written before the store is built, so that it starts with one pin. Adding one site then
        // makes two, the count the heading test expects.
        defaults.setValue(QStringLiteral("pinnedSections"), QStringList { QStringLiteral("work") });
        store = std::make_unique<WebAppStore>(defaults, settings);
        // Keeps the section name in force at the moment of the pin, which lets a test tell pinning
        // before the switch from pinning after it.
        store->sectionPinned = [this](const AppSection& section) {
            pinnedWhileShowing.emplace_back(section.rawValue(), settings.appSectionName());
        };
        // Both hosts point at the local machine, so looking up an icon for the made-up sites sends
        // nothing out to the network.
        AppIconEndpoints nowhere;
        nowhere.scheme = QStringLiteral("http");
        nowhere.siteHost = [](const QString&) { return QStringLiteral("127.0.0.1:9"); };
        nowhere.serviceHost = QStringLiteral("127.0.0.1:9");
        icons = std::make_unique<AppIcons>(folder.filePath(QStringLiteral("icons")), nowhere);
    }

    // A failed exposure is reported with EXPECT, because the ASSERT macros return without a value
    // and cannot be used in a function that returns one. Visibility checks and clicks in the tests
    // rely on the window being up.
    std::unique_ptr<AppLauncherView> shown(bool browserAndStorage = true)
    {
        auto view = std::make_unique<AppLauncherView>(*store, *icons, settings, browserAndStorage,
            [this] { ++dismissed; }, [this] { ++addSiteAsked; });
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return view;
    }

    // Lists the tiles in the order the view holds them, so a comparison checks the order as well
    // as the set.
    static std::vector<QString> raws(const AppLauncherView& view)
    {
        std::vector<QString> shown;
        for (const LauncherCell* cell : view.cells())
            shown.push_back(cell->section().rawValue());
        return shown;
    }

    // Sends the event straight to the widget and returns once it is handled. The real pointer
    // stays where it is. A cell of 74 by 72 is entered at (37, 36).
    static void hover(QWidget* widget, bool on)
    {
        if (on) {
            const QPointF inside(widget->width() / 2.0, widget->height() / 2.0);
            QEnterEvent event(inside, inside, widget->mapToGlobal(inside));
            QApplication::sendEvent(widget, &event);
        } else {
            QEvent event(QEvent::Leave);
            QApplication::sendEvent(widget, &event);
        }
    }
};

} // namespace

// Web apps follow the fixed sections, pinned ones first: Beta is pinned, so it comes before Alpha
// although the available list has them the other way round. Brisenta is both pinned and available
// and still gets no tile.
TEST_F(AppLauncherViewTest, TheSectionsOffered)
{
    const WebApp a = *store->addCustom(QStringLiteral("Alpha"), QStringLiteral("alpha.example"));
    const WebApp b = *store->addCustom(QStringLiteral("Beta"), QStringLiteral("beta.example"));
    const AppSection appA = AppSection::webApp(a.id), appB = AppSection::webApp(b.id);
    const std::vector<AppSection> pinned { AppSection::work(), appB, AppSection::brisenta() };
    const std::vector<AppSection> available { AppSection::work(), AppSection::brisenta(), appA, appB };
    const std::vector<AppSection> on { AppSection::work(), AppSection::browser(), AppSection::storage(), appB, appA };
    EXPECT_EQ(AppLauncher::sections(pinned, available, true), on);
    // With the browser and storage off, even the pinned Beta drops out and work alone remains.
    EXPECT_EQ(AppLauncher::sections(pinned, available, false), std::vector<AppSection> { AppSection::work() });
}

TEST_F(AppLauncherViewTest, TheHeadingCountsEveryPinAndTheCellsAreNamed)
{
    const WebApp wiki = *store->addCustom(QStringLiteral("Team Wiki"), QStringLiteral("wiki.example"));
    auto view = shown();
    // The two are the seeded work and the wiki, which adding has already pinned. Browser and
    // storage have tiles below but do not count as pins.
    EXPECT_EQ(store->pinned().size(), 2u);
    EXPECT_EQ(view->pinnedCountText(), QStringLiteral("2 pinned"));
    EXPECT_EQ(raws(*view), (std::vector<QString> { QStringLiteral("work"), QStringLiteral("browser"),
                               QStringLiteral("storage"), AppSection::webApp(wiki.id).rawValue() }));
    LauncherCell* work = view->cell(AppSection::work());
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(work->objectName(), QStringLiteral("app-launcher-work"));
    EXPECT_EQ(work->size(), QSize(74, 72));
    // The keys the Apps menu binds.
    EXPECT_EQ(work->toolTip(), QStringLiteral("Work (Ctrl+Alt+Shift+1)"));
    EXPECT_EQ(view->cell(AppSection::browser())->toolTip(), QStringLiteral("Browser (Ctrl+Alt+Shift+2)"));
    // No key follows the name here, unlike the two tiles above.
    EXPECT_EQ(view->cell(AppSection::storage())->toolTip(), QStringLiteral("Storage"));
    EXPECT_EQ(view->width(), 268);
    // Asserted rather than expected, since the next line reads through the pointer.
    ASSERT_NE(view->addSiteButton(), nullptr);
    EXPECT_EQ(view->addSiteButton()->text(), QStringLiteral("Add a site…"));
    saveWidgetPictures(*view, QStringLiteral("app-launcher"));

    // The same store with the wiki still pinned, so the flag alone accounts for the missing tiles
    // and button.
    auto bare = shown(false);
    EXPECT_EQ(raws(*bare), std::vector<QString> { QStringLiteral("work") });
    EXPECT_EQ(bare->addSiteButton(), nullptr);
}

TEST_F(AppLauncherViewTest, PinBadgesShowForWebAppsOnly)
{
    const WebApp wiki = *store->addCustom(QStringLiteral("Team Wiki"), QStringLiteral("wiki.example"));
    const WebApp mail = *store->addCustom(QStringLiteral("Mail"), QStringLiteral("mail.example"));
    // Adding a site pins it, so one of the two is unpinned again to have a tile of each kind. That
    // leaves two pins: work and the wiki.
    store->unpin(AppSection::webApp(mail.id));
    auto view = shown();
    // Fixed sections have no badge at all, even under the pointer. An unpinned web app differs:
    // its badge exists and is merely hidden.
    for (const AppSection& fixed : AppLauncher::core()) {
        LauncherCell* cell = view->cell(fixed);
        ASSERT_NE(cell, nullptr);
        hover(cell, true);
        EXPECT_EQ(cell->pinBadge(), nullptr) << fixed.rawValue().toStdString();
        hover(cell, false);
    }
    LauncherCell* pinned = view->cell(AppSection::webApp(wiki.id));
    ASSERT_NE(pinned->pinBadge(), nullptr);
    // A pinned tile shows its badge without any hover.
    EXPECT_TRUE(pinned->pinBadge()->isVisible());
    EXPECT_EQ(pinned->badgeSymbol(), QStringLiteral("pin.fill"));
    EXPECT_EQ(pinned->pinBadge()->toolTip(), QStringLiteral("Unpin from the rail"));
    LauncherCell* unpinned = view->cell(AppSection::webApp(mail.id));
    EXPECT_FALSE(unpinned->pinBadge()->isVisible());
    // The hover is left on, because the click further down needs the badge visible.
    hover(unpinned, true);
    EXPECT_TRUE(unpinned->pinBadge()->isVisible());
    EXPECT_EQ(unpinned->badgeSymbol(), QStringLiteral("pin"));
    EXPECT_EQ(unpinned->pinBadge()->toolTip(), QStringLiteral("Pin to the rail"));

    // The badge pins, the heading follows, the launcher stays open.
    QTest::mouseClick(unpinned->pinBadge(), Qt::LeftButton);
    // Lets any queued update run before the heading and tiles are read.
    QApplication::processEvents();
    EXPECT_EQ(view->pinnedCountText(), QStringLiteral("3 pinned"));
    EXPECT_EQ(dismissed, 0);
    // The cell is looked up again instead of reusing the earlier pointer, so the test holds
    // whether or not the tiles are rebuilt after a pin.
    LauncherCell* nowPinned = view->cell(AppSection::webApp(mail.id));
    EXPECT_EQ(nowPinned->badgeSymbol(), QStringLiteral("pin.fill"));
    // The same badge now unpins, taking the count from three back to two.
    QTest::mouseClick(nowPinned->pinBadge(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(view->pinnedCountText(), QStringLiteral("2 pinned"));
}

TEST_F(AppLauncherViewTest, OpeningAWebAppPinsItBeforeShowingIt)
{
    const WebApp mail = *store->addCustom(QStringLiteral("Mail"), QStringLiteral("mail.example"));
    store->unpin(AppSection::webApp(mail.id));
    // Forgets any pin recorded while the site was being added, so the count of one below comes
    // from the click alone.
    pinnedWhileShowing.clear();
    auto view = shown();
    // Opening storage first also fixes a known section name for the pin that follows.
    QTest::mouseClick(view->cell(AppSection::storage()), Qt::LeftButton);
    EXPECT_EQ(settings.appSectionName(), QStringLiteral("storage"));
    EXPECT_TRUE(pinnedWhileShowing.empty()) << "a fixed section is never pinned";
    EXPECT_EQ(dismissed, 1);
    QTest::mouseClick(view->cell(AppSection::webApp(mail.id)), Qt::LeftButton);
    const QString raw = AppSection::webApp(mail.id).rawValue();
    ASSERT_EQ(pinnedWhileShowing.size(), 1u);
    // The second value is still storage, the section shown before the click. Had the switch come
    // first, it would be the web app's own name.
    EXPECT_EQ(pinnedWhileShowing[0], std::pair(raw, QStringLiteral("storage")));
    EXPECT_EQ(settings.appSectionName(), raw);
    // Each opening dismisses the launcher once, the first for storage and the second for the mail
    // site.
    EXPECT_EQ(dismissed, 2);
    QTest::mouseClick(view->addSiteButton(), Qt::LeftButton);
    EXPECT_EQ(addSiteAsked, 1);
}

TEST_F(AppLauncherViewTest, TheSheetAddsOnlyWithAnAddress)
{
    // Declared before the sheets, whose callbacks hold a reference to it, so it outlives them
    // both.
    std::vector<std::pair<QString, QString>> confirmed;
    CustomAppSheet sheet([&](const QString& name, const QString& address) { confirmed.emplace_back(name, address); });
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    EXPECT_EQ(sheet.windowTitle(), QStringLiteral("Add a Site"));
    EXPECT_EQ(sheet.nameField()->placeholderText(), QStringLiteral("Name"));
    EXPECT_EQ(sheet.width(), 320);
    EXPECT_FALSE(sheet.addButton()->isEnabled());
    sheet.addressField()->setFocus();
    // Three spaces count as no address. Return is tried as well as the button, since the keyboard
    // is a second way to confirm.
    QTest::keyClicks(sheet.addressField(), QStringLiteral("   "));
    EXPECT_FALSE(sheet.addButton()->isEnabled());
    QTest::keyClick(sheet.addressField(), Qt::Key_Return);
    EXPECT_TRUE(confirmed.empty());
    // Removes the three spaces, leaving exactly one leading space in the text typed next.
    sheet.addressField()->clear();
    QTest::keyClicks(sheet.addressField(), QStringLiteral(" example.org"));
    EXPECT_TRUE(sheet.addButton()->isEnabled());
    saveWidgetPictures(sheet, QStringLiteral("app-launcher-add-site"));
    QTest::keyClick(sheet.addressField(), Qt::Key_Return);
    ASSERT_EQ(confirmed.size(), 1u);
    // The name is empty, so only the address is required. The leading space survives: blanks are
    // discounted when deciding whether to enable the button, not cut from what is passed on.
    EXPECT_EQ(confirmed[0], std::pair(QString(), QStringLiteral(" example.org"))) << "handed on as typed";
    EXPECT_FALSE(sheet.isVisible());

    // Escape closes without adding.
    CustomAppSheet other([&](const QString& name, const QString& address) { confirmed.emplace_back(name, address); });
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    // A usable address is typed first, so that Escape is the only reason nothing is added. The
    // count stays at the one entry from the first sheet.
    QTest::keyClicks(other.addressField(), QStringLiteral("example.org"));
    QTest::keyClick(other.addressField(), Qt::Key_Escape);
    EXPECT_FALSE(other.isVisible());
    EXPECT_EQ(confirmed.size(), 1u);
}
