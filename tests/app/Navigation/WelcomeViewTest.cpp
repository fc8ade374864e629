/*
 * Drives the welcome view the way a user would, with fake engine programs on the search path, and
 * checks what reaches the app settings, the onboarding flags and the project store. The stores
 * live in a temporary folder made anew for each test, while AppSettings is shared by the whole
 * process and is cleared in SetUp. The engine check runs asynchronously, so Continue is pressed
 * only after waiting for it to end. Skipping takes the other path and leaves the engine choice
 * unstored.
 */
#include "app/Views/Window/WelcomeView.h"
#include "app/Brisenta/BrisentaProjects.h"
#include "app/Brisenta/BrisentaStore.h"
#include "app/Models/AppSettings.h"
#include "app/Engines/EngineAvailability.h"
#include "app/Store/ProjectStore.h"
#include "tests/support/TestEnvironment.h"
#include "app/Views/Onboarding/EngineSetupCard.h"
#include "app/Views/Onboarding/EngineSetupModel.h"
#include "app/Views/Onboarding/EngineSetupView.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class WelcomeViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The first-run test counts on no engine choice being stored, so nothing from an earlier
        // test may remain.
        test::clearStandardDefaults();
        // The fake engines stand on the search path the login shell reports.
        const QString fakes = QFileInfo(test::fake("claude")).path();
        // The whole path is replaced, not extended: the fakes come first and so win over a program
        // of the same name in /usr/bin or /bin.
        qputenv("PATH", (fakes + QStringLiteral(":/usr/bin:/bin")).toUtf8());
        qputenv("SHELL", test::fake("login-shell").toUtf8());
    }

    // Declaration order matters: the folder must exist before the two files are placed in it, and
    // onboarding is built on database. Destruction runs backwards, so the folder goes last.
    QTemporaryDir folders;
    ProjectStore store { folders.filePath(QStringLiteral("projects.json")) };
    BrisentaStore database { folders.filePath(QStringLiteral("brisenta/app.db")) };
    BrisentaProjects onboarding { database };
};

} // namespace

TEST_F(WelcomeViewTest, FirstRunTicksEveryEngineUntilAChoiceWasStored)
{
    {
        // The inner scope ends this view before the setting changes, so the second view shows what
        // is read at construction.
        WelcomeView welcome(store, onboarding);
        EXPECT_EQ(welcome.selected(),
            (std::vector<HarnessProvider> {
                HarnessProvider::claude, HarnessProvider::codex, HarnessProvider::gemini }));
    }
    AppSettings::shared().setSelectedEngines({ HarnessProvider::codex });
    WelcomeView welcome(store, onboarding);
    EXPECT_EQ(welcome.selected(), std::vector<HarnessProvider> { HarnessProvider::codex });
}

TEST_F(WelcomeViewTest, ContinueNeedsAnInstalledChosenEngineAndStoresTheChoice)
{
    // Switched on beforehand, so that finding it off at the end shows Continue turned it off.
    AppSettings::shared().setCodexAgentsEnabled(true);
    WelcomeView welcome(store, onboarding);
    welcome.resize(700, 900);
    welcome.show();
    EXPECT_FALSE(welcome.continueButton()->isEnabled());
    ASSERT_TRUE(test::waitUntil([&] { return !welcome.setup()->isChecking(); }));
    EXPECT_TRUE(welcome.continueButton()->isEnabled());
    // While an engine's attempt runs, nothing continues; agy is found already.
    EngineInstaller& agy = *welcome.setup()->engines()[2];
    // The state is read straight after the call, with no event loop turn between, so
    // performInstall() must enter Preflight before it returns.
    const QFuture<void> attempt = agy.performInstall();
    EXPECT_EQ(agy.state(), EngineInstaller::State {EngineInstaller::Preflight {}});
    EXPECT_FALSE(welcome.continueButton()->isEnabled());
    ASSERT_TRUE(test::waitUntil([&] { return attempt.isFinished(); }));
    EXPECT_FALSE(agy.isBusy());
    EXPECT_TRUE(welcome.continueButton()->isEnabled());

    // From claude, codex, gemini the first click leaves claude, gemini; the second leaves gemini;
    // the third appends claude, giving gemini, claude.
    QTest::mouseClick(welcome.engineChooser()->card(HarnessProvider::codex)->checkBox(), Qt::LeftButton);
    QTest::mouseClick(welcome.engineChooser()->card(HarnessProvider::claude)->checkBox(), Qt::LeftButton);
    QTest::mouseClick(welcome.engineChooser()->card(HarnessProvider::claude)->checkBox(), Qt::LeftButton);
    // Kept in the order ticked.
    EXPECT_EQ(welcome.selected(), (std::vector { HarnessProvider::gemini, HarnessProvider::claude }));
    const AppSettings& settings = AppSettings::shared();
    // Build has to start on a Codex model, or there would be no role to move.
    ASSERT_EQ(settings.threadRoleRaw(ThreadKind::build), "codex/gpt-6-astra/");
    QTest::mouseClick(welcome.continueButton(), Qt::LeftButton);
    // Codex was not chosen: build moves to Claude, the first usable engine chosen.
    EXPECT_EQ(settings.threadRoleRaw(ThreadKind::build),
              EngineAvailability::defaultRole(HarnessProvider::claude, ThreadKind::build).stored());
    // The stored text does not follow the order ticked: gemini, claude is written as
    // claude,gemini.
    EXPECT_EQ(settings.selectedEnginesRaw(), QStringLiteral("claude,gemini"));
    EXPECT_TRUE(settings.engineSelectionConfigured());
    EXPECT_TRUE(settings.claudeAgentsEnabled());
    EXPECT_FALSE(settings.codexAgentsEnabled());
    EXPECT_TRUE(settings.geminiAgentsEnabled());
    EXPECT_TRUE(onboarding.onboardingDone());
    EXPECT_FALSE(onboarding.onboardingSkipped());
    EXPECT_EQ(database.value(QStringLiteral("onboardingDone")), QStringLiteral("1"));
    EXPECT_EQ(database.value(QStringLiteral("onboardingSkipped")), QStringLiteral("0"));
    // The flags survive a new projects list over the same database.
    EXPECT_TRUE(BrisentaProjects(database).onboardingDone());
}

TEST_F(WelcomeViewTest, SkippingWritesNoEngineSettingAndShowsTheNote)
{
    WelcomeView welcome(store, onboarding);
    welcome.skip();
    // Lets queued events run before the note is looked up.
    QApplication::processEvents();
    EXPECT_FALSE(AppSettings::shared().engineSelectionConfigured());
    EXPECT_TRUE(onboarding.onboardingSkipped());
    EXPECT_EQ(database.value(QStringLiteral("onboardingSkipped")), QStringLiteral("1"));
    ASSERT_NE(welcome.skippedNote(), nullptr);
    EXPECT_EQ(
        welcome.skippedNote()->text(), QStringLiteral("Engine setup was skipped. Finish setup in Settings → Engines."));
    welcome.addProjectButton()->click();
    EXPECT_TRUE(store.isPresentingAddLocalProject());
    EXPECT_EQ(store.addLocalProjectAreaID, std::nullopt);
}

TEST_F(WelcomeViewTest, AddRemoteProjectPresentsTheStoresSheetWithoutAnArea)
{
    onboarding.finishOnboarding(true);
    WelcomeView welcome(store, onboarding);
    welcome.resize(700, 700);
    welcome.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&welcome));
    // An area is planted first: without it the check for nullopt would pass even if the button
    // left the value alone.
    store.addRemoteProjectAreaID = QUuid::createUuid();
    ASSERT_NE(welcome.addRemoteProjectButton(), nullptr);
    QTest::mouseClick(welcome.addRemoteProjectButton(), Qt::LeftButton);
    EXPECT_TRUE(store.isPresentingAddRemoteProject());
    EXPECT_EQ(store.addRemoteProjectAreaID, std::nullopt);
}
