// The Engines settings pane: its stored selection, its first appearance,
// finishing a skipped setup, and the request that brings it up.

#include "app/Brisenta/BrisentaProjects.h"
#include "app/Brisenta/BrisentaStore.h"
#include "app/Models/AppSettings.h"
#include "app/Models/EngineInstaller.h"
#include "app/Engines/EngineAvailability.h"
#include "app/Views/Onboarding/EngineSetupCard.h"
#include "app/Views/Onboarding/EngineSetupModel.h"
#include "app/Views/Onboarding/EngineSetupView.h"
#include "app/Views/Settings/EnginesSettings.h"
#include "app/Views/Settings/EnginesSettingsNavigation.h"
#include "app/Views/Settings/SettingsPresentation.h"
#include "app/Views/Settings/SettingsWindow.h"
#include "app/Widgets/SettingsModal.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

constexpr auto claude = HarnessProvider::claude;
constexpr auto codex = HarnessProvider::codex;
constexpr auto gemini = HarnessProvider::gemini;

// Builds the pane over fake installers, so no real engine is looked for. A test puts its statuses
// into `answers`, shows the pane and waits until the three probes have been counted. The pane
// works on the process-wide settings, which is why they are cleared after each test.
class EnginesSettingsTest : public ::testing::Test {
protected:
    void TearDown() override { test::clearStandardDefaults(); }

    // One installer per engine answering `answers`; each probe notes the stored selection it saw first.
    std::vector<EngineInstaller*> installers()
    {
        std::vector<EngineInstaller*> made;
        for (const HarnessProvider provider : { claude, codex, gemini })
            made.push_back(new EngineInstaller(provider, [this, provider] {
                // Only the first probe takes the snapshot. It shows whether the pane had stored
                // its selection before it began to look for engines, an order that can't be seen
                // from the final state.
                if (probes++ == 0)
                    seenAtFirstProbe = std::pair { AppSettings::shared().engineSelectionConfigured(),
                        AppSettings::shared().selectedEnginesRaw() };
                // The answer is looked up when the probe runs, not when the installer is made, so
                // a test can change `answers` and refresh. An engine without an entry counts as
                // not installed.
                return QtFuture::makeReadyFuture(
                    answers.count(provider) ? answers[provider] : EngineStatus::notInstalled(provider));
            }));
        return made;
    }

    std::unique_ptr<EnginesSettings> shownPane()
    {
        auto pane = std::make_unique<EnginesSettings>(AppSettings::shared(), onboarding, installers());
        pane->resize(640, 900);
        pane->show();
        return pane;
    }

    // Starts from the not-installed status and fills in a path, a version and one account. The
    // sign-in value is then what sets one test's engine apart from another's.
    static EngineStatus installed(HarnessProvider provider, EngineStatus::SignIn signIn)
    {
        EngineStatus status = EngineStatus::notInstalled(provider);
        status.executable = QStringLiteral("/opt/") + toString(provider);
        status.version = QStringLiteral("2.0");
        status.accounts = { { QUuid::createUuid(), signIn } };
        return status;
    }

    // Declaration order matters: the store's path needs the folder, and the onboarding object
    // needs the store.
    QTemporaryDir folder;
    BrisentaStore database { folder.filePath(QStringLiteral("app.db")) };
    BrisentaProjects onboarding { database };
    std::map<HarnessProvider, EngineStatus> answers;
    int probes = 0;
    // Holds the configured flag and the raw engine list, and stays empty until a probe has run.
    std::optional<std::pair<bool, QString>> seenAtFirstProbe;
};

} // namespace

TEST_F(EnginesSettingsTest, EveryTickIsStoredInTheEnginesOrderWithTheSwitches)
{
    AppSettings& settings = AppSettings::shared();
    // An explicit empty selection keeps the pane from starting with the engines whose switches are
    // on. Otherwise the clicks below would untick Codex and Claude instead of ticking them.
    settings.setSelectedEngines({});
    const auto pane = shownPane();
    ASSERT_TRUE(test::waitUntil([&] { return probes == 3 && !pane->setup().isChecking(); }));
    const auto click = [&](HarnessProvider provider) {
        QTest::mouseClick(pane->chooser()->card(provider)->checkBox(), Qt::LeftButton);
    };
    // Codex is ticked before Claude on purpose: the stored text is still "claude,codex", so the
    // order of the clicks doesn't show in it.
    click(codex);
    click(claude);
    EXPECT_EQ(settings.selectedEnginesRaw(), QStringLiteral("claude,codex"));
    EXPECT_TRUE(settings.claudeAgentsEnabled());
    EXPECT_TRUE(settings.codexAgentsEnabled());
    EXPECT_FALSE(settings.geminiAgentsEnabled());
    EXPECT_TRUE(pane->chooser()->card(claude)->checkBox()->isChecked());
    EXPECT_FALSE(pane->chooser()->card(gemini)->checkBox()->isChecked());
    EXPECT_EQ(pane->finishButton(), nullptr) << "no skipped setup, no Finish card";
    EXPECT_EQ(pane->chooser()->title(), QStringLiteral("Agent engines"));
    EXPECT_NE(pane->chooser()->card(codex)->manageButton(), nullptr);
}

TEST_F(EnginesSettingsTest, TheFirstAppearanceStartsTheSelectionFromTheSwitchesOnce)
{
    AppSettings& settings = AppSettings::shared();
    {
        const auto pane = shownPane();
        ASSERT_TRUE(test::waitUntil([&] { return probes == 3; }));
        // Nothing was stored, and the three switches are on by default, so the selection starts
        // with all three engines.
        EXPECT_EQ(seenAtFirstProbe, (std::pair { true, QStringLiteral("claude,codex,gemini") }));
    }
    // Returns to the state before any appearance, this time with the switches off, so that the
    // pane has to make its first choice again.
    test::clearStandardDefaults();
    settings.setClaudeAgentsEnabled(false);
    settings.setCodexAgentsEnabled(false);
    settings.setGeminiAgentsEnabled(false);
    probes = 0;
    seenAtFirstProbe.reset();
    {
        const auto pane = shownPane();
        ASSERT_TRUE(test::waitUntil([&] { return probes == 3; }));
        // An empty list with the flag set means that no engine was chosen, which differs from a
        // selection never made. The flag keeps the next appearance from filling the list again.
        EXPECT_EQ(seenAtFirstProbe, (std::pair { true, QString() }));
    }
    // Later appearances leave the stored selection alone.
    settings.setCodexAgentsEnabled(true);
    probes = 0;
    const auto pane = shownPane();
    ASSERT_TRUE(test::waitUntil([&] { return probes == 3; }));
    // The Codex switch is on by now, yet the list stays empty, because the switches are consulted
    // only while no selection has been configured.
    EXPECT_EQ(settings.selectedEnginesRaw(), QString());
    EXPECT_TRUE(settings.engineSelectionConfigured());
}

TEST_F(EnginesSettingsTest, FinishSetupWaitsForAUsableEngineThenEndsOnboarding)
{
    // Leaves the setup marked as skipped, the condition under which the pane offers its Finish
    // button.
    onboarding.finishOnboarding(true);
    AppSettings::shared().setSelectedEngines({ codex });
    answers[codex] = installed(codex, EngineStatus::SignIn::no);
    const auto pane = shownPane();
    ASSERT_NE(pane->finishButton(), nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return probes == 3 && !pane->setup().isChecking(); }));
    EXPECT_FALSE(pane->finishButton()->isEnabled()) << "signed out";
    // An unknown sign-in is enough to finish; only the definite "no" above held the button back.
    // The refresh click makes the installers probe again and pick up the new answer.
    answers[codex] = installed(codex, EngineStatus::SignIn::unknown);
    QTest::mouseClick(pane->chooser()->refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return pane->finishButton()->isEnabled(); }));
    // Makes sure the role starts with Claude, so that the change checked after finishing can't
    // pass on a value that was already there.
    ASSERT_EQ(AppSettings::shared().threadRoleRaw(ThreadKind::orchestrate), QStringLiteral("claude/fable"));
    QTest::mouseClick(pane->finishButton(), Qt::LeftButton);
    EXPECT_EQ(database.value(QStringLiteral("onboardingSkipped")), QStringLiteral("0"));
    EXPECT_EQ(database.value(QStringLiteral("onboardingDone")), QStringLiteral("1"));
    // Only Codex was chosen: the kinds Claude would run move to it.
    EXPECT_EQ(AppSettings::shared().threadRoleRaw(ThreadKind::orchestrate),
              EngineAvailability::defaultRole(codex, ThreadKind::orchestrate).stored());
    // The button is asked for again instead of being kept in a variable, because finishing takes
    // it out of the pane.
    EXPECT_EQ(pane->finishButton(), nullptr);
}

TEST_F(EnginesSettingsTest, ALongVersionLineWrapsInsideItsCardAndKeepsTheButtonInView)
{
    // A version line may be 100 characters: the card stays within the pane.
    answers[codex] = installed(codex, EngineStatus::SignIn::no);
    answers[codex].version = QStringLiteral("codex-cli 0.46.0 (built from a tree with local changes, "
                                            "see the release notes for what that means)");
    const auto pane = shownPane();
    ASSERT_TRUE(test::waitUntil([&] { return probes == 3 && !pane->setup().isChecking(); }));
    EngineSetupCard* card = pane->chooser()->card(codex);
    // The end of the long text must be present in the label. A shortened line would satisfy the
    // width checks below without any wrapping.
    ASSERT_TRUE(card->statusLine()->text().contains(QStringLiteral("release notes")));
    QAbstractButton* login = card->actionButton();
    ASSERT_NE(login, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return login->isVisible(); }));
    // The button's right edge is converted to the pane's coordinates, because its own position is
    // relative to its parent widget.
    const int right = login->mapTo(pane.get(), QPoint(login->width(), 0)).x();
    EXPECT_LE(right, pane->width()) << "the Login button is pushed out of the pane";
    EXPECT_LE(card->mapTo(pane.get(), QPoint(card->width(), 0)).x(), pane->width());
    test::saveWidgetPictures(*pane, QStringLiteral("engines-settings-long-version"));
}

TEST(EnginesSettingsNavigationTest, EachRequestShowsTheEnginesPaneAndResets)
{
    QMainWindow window;
    window.resize(1100, 780);
    SettingsPresentation& presenter = SettingsPresentation::shared();
    // The window is the overlay's parent and deletes it, so it needs no cleanup here.
    auto* overlay = new SettingsOverlay(presenter, &window);
    window.show();
    EnginesSettingsNavigation& navigation = EnginesSettingsNavigation::shared();
    // The second round shows that a request works again after the first was handled and the
    // settings were closed.
    for (int request = 0; request < 2; ++request) {
        navigation.setRequested(true);
        // The flag is already back to false when the setter returns, so the request was handled
        // within the call.
        EXPECT_FALSE(navigation.requested());
        EXPECT_TRUE(presenter.isPresented());
        EXPECT_EQ(presenter.pane(), SettingsPane::engines);
        ASSERT_TRUE(test::waitUntil([&] { return overlay->surface() && overlay->surface()->content(); }));
        auto* panel = static_cast<SettingsWindow*>(overlay->surface()->content());
        // The cast gives null for another type of pane, so this checks the widget really shown and
        // not just the pane recorded by the presenter.
        EXPECT_NE(dynamic_cast<EnginesSettings*>(panel->paneView()), nullptr);
        EXPECT_FALSE(panel->paneView()->findChildren<QLabel*>().empty());
        // Closing here makes the next round prove that the request itself presents the settings,
        // and leaves the shared presenter closed after the last one.
        presenter.setPresented(false);
    }
    // This test doesn't use the fixture, so it has to clear the shared defaults itself.
    test::clearStandardDefaults();
}
