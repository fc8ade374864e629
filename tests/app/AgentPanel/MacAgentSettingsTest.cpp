// The Computer Agent settings pane: its switch drives the panel through the
// stored setting, its rows show the permissions a probe reports and follow
// it while the pane is on screen, and its picker stores the Claude account.

#include "app/Views/Settings/MacAgentSettings.h"
#include "app/Models/AppSettings.h"
#include "app/Models/ClaudeProfiles.h"
#include "app/Views/AgentPanel/AgentPanelController.h"
#include "app/Widgets/SwitchButton.h"
#include "tests/app/AgentPanel/FakeDesktop.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Puts a settings pane over the shared settings and profiles, with a probe whose answers the test
// controls. A test changes `granted`, then clicks, waits or shows the pane again and reads what
// the rows say, while `checks` and `requests` count how often the pane used the probe. FakeDesktop
// backs the panel controller, so turning the switch on installs the panel there and not on the
// real desktop. TearDown() switches the agent off and restores the account and platform, since all
// of these are shared between tests.
class MacAgentSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { AgentPanelController::shared().setPlatform(desktop.platform()); }

    void TearDown() override
    {
        // Switched off while the fake desktop is still the platform. The platform itself is handed
        // back last, because its functions capture `desktop`, which goes with the fixture.
        AppSettings::shared().setMacAgentEnabled(false);
        AppSettings::shared().setMacAgentProfileName(QString());
        AgentPanelController::shared().setPlatform(AgentPanelController::desktop());
    }

    // A probe answering `granted`, counting its checks.
    MacAgentSettings::Probe probe(bool inX11 = true)
    {
        // `granted` is read at each check, not when the probe is made, so a test can change it
        // under an open pane. A request is only counted and grants nothing by itself.
        return { [this] {
                    ++checks;
                    return granted;
                },
            [this] { ++requests; }, inX11 };
    }

    QStringList shownTexts(const QWidget& pane) const
    {
        QStringList texts;
        // Only labels not hidden within the pane are taken, so a message that was put away no
        // longer counts as shown.
        for (const QLabel* label : pane.findChildren<QLabel*>())
            if (label->isVisibleTo(&pane))
                texts << label->text();
        return texts;
    }

    test::FakeDesktop desktop;
    // Left at its default by tests that do not set it; the polling test relies on that reading as
    // not granted.
    MacControl::Permissions granted;
    int checks = 0;
    int requests = 0;
};

} // namespace

TEST_F(MacAgentSettingsTest, TheSwitchInstallsAndUninstallsThePanelAndFollowsTheMenu)
{
    MacAgentSettings pane(AppSettings::shared(), ClaudeProfiles::shared(), probe());
    pane.resize(640, 720);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    EXPECT_FALSE(pane.enabledSwitch()->isChecked());

    QTest::mouseClick(pane.enabledSwitch(), Qt::LeftButton);
    // Each click is checked twice: in the stored setting, and in the controller that follows it.
    EXPECT_TRUE(AppSettings::shared().macAgentEnabled());
    EXPECT_TRUE(AgentPanelController::shared().isInstalled());
    QTest::mouseClick(pane.enabledSwitch(), Qt::LeftButton);
    EXPECT_FALSE(AppSettings::shared().macAgentEnabled());
    EXPECT_FALSE(AgentPanelController::shared().isInstalled());
    // FakeEdge clears this pointer in its destructor, so null means that the trigger was
    // destroyed, not just left idle.
    EXPECT_EQ(desktop.edge, nullptr) << "the edge watch goes with it";

    // Switched elsewhere (the menu), the pane follows.
    AppSettings::shared().setMacAgentEnabled(true);
    EXPECT_TRUE(pane.enabledSwitch()->isChecked());
}

TEST_F(MacAgentSettingsTest, TheRowsShowThePermissionsAsTheProbeHasThem)
{
    struct Case {
        bool accessibility;
        bool screenRecording;
        const char* accessibilityState;
        const char* screenState;
    };
    // The two rows treat a missing permission differently: accessibility offers "Grant…", while
    // the screen row shows an empty state.
    for (const Case& row : { Case { true, true, "Granted", "Granted" }, Case { false, true, "Grant…", "Granted" },
             Case { false, false, "Grant…", "" } }) {
        granted = { row.accessibility, row.screenRecording };
        // The pane is never shown in this loop, so the states come from the check made while it is
        // built.
        MacAgentSettings pane(AppSettings::shared(), ClaudeProfiles::shared(), probe());
        EXPECT_EQ(pane.accessibilityRow()->shownState(), row.accessibilityState);
        EXPECT_EQ(pane.screenRecordingRow()->shownState(), row.screenState) << "the screen is not asked for";
        EXPECT_EQ(pane.accessibilityRow()->isGranted(), row.accessibility);
    }

    // "Grant…" asks and looks again.
    granted = { false, true };
    MacAgentSettings pane(AppSettings::shared(), ClaudeProfiles::shared(), probe());
    pane.resize(640, 720);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    // Set before the click because the fake request grants nothing. The row can turn to "Granted"
    // only if the pane checks again.
    granted.accessibility = true;
    QTest::mouseClick(pane.accessibilityRow()->grantButton(), Qt::LeftButton);
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(pane.accessibilityRow()->shownState(), "Granted");
}

TEST_F(MacAgentSettingsTest, AGrantThatCannotAskSaysWhyAndAGrantThatCanClearsIt)
{
    granted = { false, true };
    const QString why = QStringLiteral("Accessibility can't be turned on: this desktop session has no session bus.");
    // Captured by reference, so the same button fails on the first click and succeeds on the
    // second.
    bool failing = true;
    MacAgentSettings::Probe asking = probe();
    // Only the request is replaced; the check still answers from `granted`.
    asking.requestAccessibility = [&] {
        ++requests;
        if (failing)
            throw Error(why);
    };
    MacAgentSettings pane(AppSettings::shared(), ClaudeProfiles::shared(), asking);
    pane.resize(640, 720);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    EXPECT_FALSE(shownTexts(pane).contains(why));
    QTest::mouseClick(pane.accessibilityRow()->grantButton(), Qt::LeftButton);
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(shownTexts(pane).contains(why)) << shownTexts(pane).join(" | ").toStdString();
    // A failed request leaves the row as it was, so it can be tried again.
    EXPECT_EQ(pane.accessibilityRow()->shownState(), "Grant…");
    test::saveWidgetPictures(pane, QStringLiteral("mac-agent-grant-failed"));

    failing = false;
    QTest::mouseClick(pane.accessibilityRow()->grantButton(), Qt::LeftButton);
    // The permission is still missing here: a request that does not throw is enough to clear the
    // message.
    EXPECT_FALSE(shownTexts(pane).contains(why));
}

TEST_F(MacAgentSettingsTest, APermissionGrantedElsewhereShowsWhileThePaneIsOnScreenAndNothingPollsWhenItIsNot)
{
    MacAgentSettings pane(AppSettings::shared(), ClaudeProfiles::shared(), probe());
    pane.resize(640, 720);
    EXPECT_FALSE(pane.isPolling());
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    EXPECT_TRUE(pane.isPolling());
    EXPECT_EQ(pane.accessibilityRow()->shownState(), "Grant…");
    // Nothing is clicked after this, so the change can reach the row only through the pane's own
    // polling.
    granted.accessibility = true;
    ASSERT_TRUE(test::waitUntil([&] { return pane.accessibilityRow()->shownState() == "Granted"; }));

    pane.hide();
    EXPECT_FALSE(pane.isPolling());
    granted.accessibility = false;
    // Read while the pane is hidden and not polling. With no wait after show(), the one extra
    // check must come from showing the pane, not from a later poll.
    const int before = checks;
    pane.show();
    EXPECT_EQ(checks, before + 1) << "coming back checks at once";
    EXPECT_EQ(pane.accessibilityRow()->shownState(), "Grant…");
    EXPECT_TRUE(pane.isPolling());
}

TEST_F(MacAgentSettingsTest, OutsideX11ThePaneSaysSoAndTheSwitchStillStoresTheSetting)
{
    MacAgentSettings::Probe system = MacAgentSettings::systemProbe();
    EXPECT_FALSE(system.inX11Session) << "this test runs offscreen";
    // Only the session answer is kept from the system's probe. The check is replaced so that the
    // result does not depend on the machine's real permissions.
    system.check = [] { return MacControl::Permissions {}; };
    MacAgentSettings pane(AppSettings::shared(), ClaudeProfiles::shared(), system);
    pane.resize(640, 720);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    EXPECT_TRUE(shownTexts(pane).contains("The panel needs an X11 session, so it can't slide out in this one."));
    EXPECT_EQ(pane.screenRecordingRow()->shownState(), "");
    QTest::mouseClick(pane.enabledSwitch(), Qt::LeftButton);
    EXPECT_TRUE(AppSettings::shared().macAgentEnabled());

    MacAgentSettings inX11(AppSettings::shared(), ClaudeProfiles::shared(), probe());
    // Within X11 the caption is not made at all, so the pointer is null.
    EXPECT_EQ(inX11.sessionCaption(), nullptr);
}

TEST_F(MacAgentSettingsTest, ThePickerStoresTheAccount)
{
    const EngineProfile work = *ClaudeProfiles::shared().addProfile(QStringLiteral("Work"));
    MacAgentSettings pane(AppSettings::shared(), ClaudeProfiles::shared(), probe());
    QComboBox* picker = pane.accountPicker();
    // At least three entries: "Default", the Default profile and "Work".
    ASSERT_GE(picker->count(), 3);
    EXPECT_EQ(picker->itemText(0), "Default");
    EXPECT_EQ(picker->currentIndex(), 0);

    const auto choose = [&](const QString& label) {
        const int index = picker->findText(label);
        // Inside a lambda, a failed ASSERT leaves only the lambda, and the test goes on.
        ASSERT_GE(index, 0) << label.toStdString();
        picker->setCurrentIndex(index);
        // QComboBox emits activated() when a user chooses, not on setCurrentIndex(), so the choice
        // is signalled by hand.
        Q_EMIT picker->activated(index);
    };
    choose(QStringLiteral("Work"));
    EXPECT_EQ(AppSettings::shared().macAgentProfileID(), work.id);
    // The first "Default" is the entry, the second the Default profile: both store the empty text.
    picker->setCurrentIndex(picker->count() - 1);
    for (const int index : { 0, 1 }) {
        // A real account is stored before each round, so that both entries have something to
        // clear.
        AppSettings::shared().setMacAgentProfileName(work.id.toString(QUuid::WithoutBraces));
        Q_EMIT picker->activated(index);
        EXPECT_EQ(AppSettings::shared().macAgentProfileName(), "") << index;
        EXPECT_EQ(AppSettings::shared().macAgentProfileID(), std::nullopt);
    }

    // A freshly made id belongs to no profile, which is how a removed account looks to the picker.
    AppSettings::shared().setMacAgentProfileName(QUuid::createUuid().toString(QUuid::WithoutBraces));
    EXPECT_EQ(picker->currentIndex(), -1) << "an account that is gone selects nothing";
    AppSettings::shared().setMacAgentProfileName(QString());
    ClaudeProfiles::shared().remove(work.id);
}

TEST_F(MacAgentSettingsTest, Pictures)
{
    // One permission missing and one granted, so the picture has a row in each state.
    granted = { false, true };
    MacAgentSettings pane(AppSettings::shared(), ClaudeProfiles::shared(), probe());
    pane.resize(620, 560);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    test::saveWidgetPictures(pane, QStringLiteral("mac-agent-settings"));
}
