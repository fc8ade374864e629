/*
 * Tests the browser settings pane by showing it over a store in a temporary folder and driving it
 * with key presses and mouse clicks. The fixture hands each pane the process-wide settings object,
 * its own store and an importer, which is a pair of functions: one lists the sources, the other
 * reads one. What a click changes is then checked on two sides, in the pane's own labels and
 * pickers and in the settings or store behind them. Imports finish later than the click that
 * starts them, so those tests hold the read at a semaphore and then wait for the status line to
 * change.
 */
#include "app/Models/AppSettings.h"
#include "app/Views/Settings/BrowserSettings.h"
#include "app/Widgets/SwitchButton.h"
#include "core/Foundation/Defaults.h"
#include "core/Web/BrowserStore.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QComboBox>
#include <QLabel>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class BrowserSettingsPane : public ::testing::Test {
protected:
    // The settings object is shared by the whole process, so a value stored by one test would
    // otherwise become the starting state of the next.
    void TearDown() override { test::clearStandardDefaults(); }

    static QList<HistoryEntry> pages(int count)
    {
        // The index goes into the address, so the entries differ: pages(2) gives site0.test and
        // site1.test. The import test depends on this when it expects 5 pages from pages(5).
        QList<HistoryEntry> entries;
        for (int i = 0; i < count; ++i)
            entries.append({QStringLiteral("https://site%1.test/").arg(i), QStringLiteral("Site %1").arg(i),
                            QDateTime::currentDateTimeUtc(), 1});
        return entries;
    }

    // One source, "Chromium", whose read hands back the history given.
    BrowserSettings::Importer chromium(QList<HistoryEntry> history, QSemaphore* gate = nullptr)
    {
        return {[] { return QList<ImportSource> {{QStringLiteral("chromium"), QStringLiteral("Chromium"), QString()}}; },
                [history, gate](const ImportSource&) {
                    // Without a gate the read returns at once. With one it blocks until the test
                    // releases a permit, so it has to run off the GUI thread, or the click that
                    // starts the import would never return.
                    if (gate)
                        gate->acquire();
                    return BrowserSettings::Read({}, history);
                }};
    }

    // The folder must come before the store, whose path is built from it. Members are destroyed in
    // reverse, so the store goes before its directory is removed.
    QTemporaryDir folder;
    BrowserStore store {folder.filePath(QStringLiteral("browser.sqlite"))};
    AppSettings& settings = AppSettings::shared();
};

BrowserSettings::Importer noBrowsers()
{
    return {[] { return QList<ImportSource>(); }, [](const ImportSource&) { return BrowserSettings::Read(); }};
}

TEST_F(BrowserSettingsPane, AFreshStartShowsGoogleFifteenMinutesAndPinnedAppsReloading)
{
    BrowserSettings pane(settings, store, noBrowsers());
    pane.show();
    EXPECT_EQ(pane.searchEnginePicker()->currentText(), "Google");
    EXPECT_EQ(pane.unloadPicker()->currentText(), "After 15 min");
    EXPECT_TRUE(pane.pinnedSwitch()->isChecked());
    EXPECT_EQ(pane.historyValue()->text(), "0 pages");
    EXPECT_EQ(pane.bookmarksValue()->text(), "0");
}

TEST_F(BrowserSettingsPane, ChoosingAnItemStoresItsValue)
{
    BrowserSettings pane(settings, store, noBrowsers());
    pane.resize(640, 700);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    pane.unloadPicker()->setFocus();
    // "Never" is the first item: up from "After 15 min" twice.
    QTest::keyClick(pane.unloadPicker(), Qt::Key_Up);
    QTest::keyClick(pane.unloadPicker(), Qt::Key_Up);
    EXPECT_EQ(pane.unloadPicker()->currentText(), "Never");
    // "Never" is stored as 0 minutes, and the check reads the defaults directly instead of asking
    // the settings object.
    EXPECT_EQ(Defaults::standard().value(QStringLiteral("idleTabDiscardMinutes")), QVariant(0));
    QTest::keyClick(pane.searchEnginePicker(), Qt::Key_Down);
    EXPECT_EQ(settings.searchEngineName(), "duckduckgo");
    QTest::mouseClick(pane.pinnedSwitch(), Qt::LeftButton);
    EXPECT_FALSE(settings.recyclePinnedUnderPressure());
}

TEST_F(BrowserSettingsPane, AStoredValueNotOfferedSelectsNoItem)
{
    // Neither 7 minutes nor this engine name is among the picker items, so both pickers must show
    // no selection (index -1) instead of falling back to a default that was not stored.
    settings.setIdleTabDiscardMinutes(7);
    settings.setSearchEngineName(QStringLiteral("altavista"));
    BrowserSettings pane(settings, store, noBrowsers());
    EXPECT_EQ(pane.unloadPicker()->currentIndex(), -1);
    EXPECT_EQ(pane.searchEnginePicker()->currentIndex(), -1);
}

TEST_F(BrowserSettingsPane, NoOtherBrowserSaysSo)
{
    BrowserSettings pane(settings, store, noBrowsers());
    pane.show();
    EXPECT_TRUE(pane.importButtons().isEmpty());
    bool said = false;
    for (const QLabel* label : pane.findChildren<QLabel*>())
        said = said || label->text() == "No Chrome-family browser found on this computer.";
    EXPECT_TRUE(said);
}

TEST_F(BrowserSettingsPane, AnImportReportsWhatItAddedAndDisablesEveryImportWhileItRuns)
{
    // Declared before the pane so that it outlives it; the importer keeps only its address.
    QSemaphore gate;
    BrowserSettings pane(settings, store, chromium(pages(5), &gate));
    pane.resize(640, 900);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    ASSERT_EQ(pane.importButtons().size(), 1);
    QTest::mouseClick(pane.importButtons().first(), Qt::LeftButton);
    // The read is still waiting at the gate here, so the running state can be checked and pictured
    // without a race.
    EXPECT_EQ(pane.statusLine()->text(), "Importing from Chromium\u2026");
    EXPECT_FALSE(pane.importButtons().first()->isEnabled());
    test::saveWidgetPictures(pane, QStringLiteral("browser-settings-importing"));
    gate.release();
    // The wait keeps the event loop turning, which lets the result reach the pane. The bookmark
    // count is 0 because the fake read hands back an empty first part.
    QTRY_COMPARE_WITH_TIMEOUT(pane.statusLine()->text(), QStringLiteral("Imported 0 bookmarks and 5 pages."), 20000);
    EXPECT_TRUE(pane.importButtons().first()->isEnabled());
    EXPECT_EQ(pane.historyValue()->text(), "5 pages");

    // The same pages again add nothing; this read passes the gate at once.
    gate.release();
    QTest::mouseClick(pane.importButtons().first(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(pane.statusLine()->text(), QStringLiteral("Nothing new to import."), 20000);
}

TEST_F(BrowserSettingsPane, ClearHistoryLeavesNoPagesAndKeepsBookmarks)
{
    // The store is filled before the pane is built, one bookmark and one page, so that clearing
    // can be seen to touch only the page.
    store.toggleBookmark(QStringLiteral("https://kept.test/"), QStringLiteral("Kept"));
    store.record(QStringLiteral("https://gone.test/"), QStringLiteral("Gone"));
    BrowserSettings pane(settings, store, chromium({}));
    pane.resize(640, 900);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    EXPECT_EQ(pane.historyValue()->text(), "1 pages");
    QTest::mouseClick(pane.clearHistoryButton(), Qt::LeftButton);
    EXPECT_EQ(pane.historyValue()->text(), "0 pages");
    EXPECT_EQ(store.historyCount(), 0);
    EXPECT_EQ(pane.bookmarksValue()->text(), "1");
    EXPECT_EQ(store.bookmarks().size(), 1);
}

TEST_F(BrowserSettingsPane, Pictures)
{
    for (const int width : {520, 760}) {
        BrowserSettings pane(settings, store, chromium({}));
        pane.resize(width, 820);
        pane.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
        test::saveWidgetPictures(pane, QStringLiteral("browser-settings-%1").arg(width));
    }
}

} // namespace
