// Pictures of the settings panel over a main window, light and dark, for a
// person to look at (<build>/pictures/settings-*.png).
#include "app/Views/Settings/SettingsPresentation.h"
#include "app/Views/Settings/SettingsSidebar.h"
#include "app/Views/Settings/SettingsWindow.h"

#include "app/Models/AppSettings.h"
#include "tests/support/TestEnvironment.h"
#include "app/Update/AppUpdater.h"
#include "tests/support/WidgetPicture.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// A main window with the settings overlay on it. The presentation, updater and settings are shared
// by the whole process, so TearDown puts them back.
class SettingsPictures : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(1100, 780);
        overlay = new SettingsOverlay(SettingsPresentation::shared(), &window);
        window.show();
    }
    void TearDown() override
    {
        // Closes the settings while the window and overlay still exist, as the shared presentation
        // outlives both.
        SettingsPresentation::shared().setPresented(false);
        AppUpdater::shared().setPhase(AppUpdater::Phase::idle);
        test::clearStandardDefaults();
    }

    // Showing a pane only starts the work: the pending events must run first so that layout and
    // painting are done when the picture is taken. The file name is the given name after
    // "settings-".
    void picture(SettingsPane pane, const QString& name)
    {
        SettingsPresentation::shared().show(pane);
        QApplication::processEvents();
        test::saveWidgetPictures(window, QStringLiteral("settings-") + name);
    }

    QMainWindow window;
    SettingsOverlay* overlay = nullptr;
};

TEST_F(SettingsPictures, EveryBuiltPane)
{
    AppRelease release;
    release.version = QStringLiteral("2.4.0");
    // With a release on offer, the pictures also cover the state in which an update is available.
    AppUpdater::shared().setPhase(AppUpdater::Phase::offering(release));
    picture(SettingsPane::appearance, QStringLiteral("appearance"));
    picture(SettingsPane::conversation, QStringLiteral("conversation"));
    picture(SettingsPane::claude, QStringLiteral("claude"));
    picture(SettingsPane::engines, QStringLiteral("engines"));
    picture(SettingsPane::account, QStringLiteral("account"));
    picture(SettingsPane::usage, QStringLiteral("pending"));
    picture(SettingsPane::updates, QStringLiteral("updates"));
    // Switched on only now, so the earlier pictures have the short list of panes and this one also
    // lists the hidden ones, Shell among them.
    AppSettings::shared().setDevFeaturesEnabled(true);
    picture(SettingsPane::shell, QStringLiteral("shell"));
}

TEST_F(SettingsPictures, SearchWithoutResults)
{
    SettingsPresentation::shared().show(SettingsPane::hosts);
    // There is a surface only while the settings are open, and the next line reads through it.
    ASSERT_TRUE(overlay->surface());
    auto* panel = static_cast<SettingsWindow*>(overlay->surface()->content());
    QTest::keyClicks(panel->sidebar()->searchField(), QStringLiteral("xyz"));
    test::saveWidgetPictures(window, QStringLiteral("settings-no-results"));
    // Without this the next letters would be added to "xyz" and still find nothing.
    panel->sidebar()->searchField()->clear();
    QTest::keyClicks(panel->sidebar()->searchField(), QStringLiteral("compact"));
    test::saveWidgetPictures(window, QStringLiteral("settings-search"));
}

} // namespace
