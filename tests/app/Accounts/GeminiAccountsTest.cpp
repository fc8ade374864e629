/*
 * Checks how the Gemini accounts window signs accounts out, switches them and opens their sign-in,
 * and what it offers while the engine is not installed. The tests set sign-in states on the gemini
 * store by hand, and the window answers with cards, alerts and sheets. A switch runs in two
 * halves: pressSwitch carries it to the confirmed sign-out, then the test sets checking followed
 * by the final state, which decides between a sign-in sheet and an alert. States that a window
 * should start with are set before geminiWindow is called.
 */
#include "tests/app/Accounts/AccountsFixture.h"
#include "tests/support/SignedInEngines.h"

#include "app/Engines/EngineAvailability.h"
#include "app/Widgets/ActionButton.h"

#include <QScopeGuard>

namespace mirovanti::test {
namespace {

class GeminiAccountsTest : public AccountsFixture {
protected:
    // The window comes back already shown, and showing it checks the accounts, so a test that
    // counts checks clears the record first.
    std::unique_ptr<AccountsView> geminiWindow()
    {
        AccountsEngine engine = recorded(AccountsEngine::gemini(gemini));
        // Puts a record in the place of the engine's own preparation, so a test can tell which
        // home was asked for. The lambda holds the fixture by pointer; the windows are locals of
        // the test bodies and end before it does.
        engine.prepareHome = [this](const QString& home) { prepared << home; };
        auto window = std::make_unique<AccountsView>(engine, projects, services());
        window->resize(620, 480);
        window->show();
        return window;
    }
    GeminiSignInState signedIn() { return GeminiSignInState::signedIn({QStringLiteral("me@example.com")}); }
    // Returns void because the ASSERT macros need it. A failure in them ends this helper, not the
    // test that called it.
    void pressSwitch(AccountsView& window, const QUuid& id)
    {
        QTest::mouseClick(window.card(id)->actionButton(QStringLiteral("Switch Account…")), Qt::LeftButton);
        QMessageBox* alert = visibleAlert();
        ASSERT_NE(alert, nullptr);
        ASSERT_TRUE(clickAlertButton(*alert, QStringLiteral("Sign Out and Switch")));
    }
    QStringList prepared;
};

TEST_F(GeminiAccountsTest, SigningOutTheDefaultAsksFirstAndAnyOtherAtOnce)
{
    const EngineProfile work = *gemini.addProfile(QStringLiteral("Work"));
    const QUuid home = GeminiProfiles::defaultProfileIdentifier;
    gemini.setSignInState(home, signedIn());
    gemini.setSignInState(work.id, signedIn());
    auto window = geminiWindow();

    QTest::mouseClick(window->card(work.id)->actionButton(QStringLiteral("Sign Out")), Qt::LeftButton);
    EXPECT_EQ(signedOut, std::vector<QUuid> {work.id});
    EXPECT_EQ(visibleAlert(), nullptr);

    QTest::mouseClick(window->card(home)->actionButton(QStringLiteral("Sign Out")), Qt::LeftButton);
    QMessageBox* alert = visibleAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Sign out of Default?"));
    EXPECT_EQ(alert->informativeText(),
              QStringLiteral("This signs out this computer’s real Gemini account. It also affects agy typed in a terminal."));
    QStringList buttons = alertButtons(*alert);
    // The order of buttons in a message box follows the platform's style, so the titles are sorted
    // before they are compared.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList {"Cancel", "Sign Out"}));
    ASSERT_TRUE(clickAlertButton(*alert, QStringLiteral("Sign Out")));
    EXPECT_EQ(signedOut, (std::vector<QUuid> {work.id, home}));
}

TEST_F(GeminiAccountsTest, SwitchWaitsForTheSignOutThenOpensTheSignIn)
{
    const EngineProfile work = *gemini.addProfile(QStringLiteral("Work"));
    gemini.setSignInState(work.id, signedIn());
    auto window = geminiWindow();
    pressSwitch(*window, work.id);
    EXPECT_EQ(signedOut, std::vector<QUuid> {work.id});
    // The sign-out has been asked for but has not finished. The button stays off in between, so a
    // second switch cannot be started on the same account.
    EXPECT_FALSE(window->card(work.id)->actionButton(QStringLiteral("Switch Account…"))->isEnabled());
    // The state as it was at the press, and the checking the sign-out passes through, fire nothing.
    gemini.setSignInState(work.id, {GeminiSignInState::Kind::checking});
    EXPECT_TRUE(sheetsFor.empty());
    EXPECT_EQ(visibleAlert(), nullptr);
    prepared.clear();
    // This is the state the switch waits for. It prepares Work's home and opens the sign-in
    // without another click.
    gemini.setSignInState(work.id, {GeminiSignInState::Kind::signedOut});
    EXPECT_EQ(sheetsFor, std::vector<QUuid> {work.id});
    EXPECT_EQ(prepared, QStringList {*work.resolvedDirectory()});
    EXPECT_EQ(visibleAlert(), nullptr);
}

TEST_F(GeminiAccountsTest, ASwitchWhoseSignOutFailsSaysSo)
{
    const QUuid home = GeminiProfiles::defaultProfileIdentifier;
    gemini.setSignInState(home, signedIn());
    auto window = geminiWindow();
    pressSwitch(*window, home);
    // Checking decides nothing by itself; the state after it does. Unknown, unlike signedOut, ends
    // the switch with an alert and no sheet.
    gemini.setSignInState(home, {GeminiSignInState::Kind::checking});
    gemini.setSignInState(home, {GeminiSignInState::Kind::unknown});
    QMessageBox* alert = visibleAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Couldn't sign out"));
    EXPECT_EQ(alertButtons(*alert), QStringList {"OK"});
    EXPECT_TRUE(sheetsFor.empty());
    ASSERT_TRUE(clickAlertButton(*alert, QStringLiteral("OK")));
    // Later changes are no longer a switch's.
    gemini.setSignInState(home, {GeminiSignInState::Kind::signedOut});
    EXPECT_TRUE(sheetsFor.empty());
}

TEST_F(GeminiAccountsTest, EverySheetThatClosesRechecksAllAccounts)
{
    const EngineProfile work = *gemini.addProfile(QStringLiteral("Work"));
    auto window = geminiWindow();
    QTest::mouseClick(window->card(work.id)->actionButton(QStringLiteral("Sign In…")), Qt::LeftButton);
    ASSERT_NE(window->sheet(), nullptr);
    EXPECT_EQ(prepared, QStringList {*work.resolvedDirectory()});
    // The window has already checked both accounts on opening. Clearing here leaves only what
    // closing the sheet adds.
    checked.clear();
    window->sheet()->reject();
    EXPECT_EQ(checked, (std::vector<QUuid> {GeminiProfiles::defaultProfileIdentifier, work.id}));

    // The Default has no home of its own to prepare; the rename sheet refreshes too.
    prepared.clear();
    QTest::mouseClick(window->card(GeminiProfiles::defaultProfileIdentifier)->actionButton(QStringLiteral("Sign In…")),
                      Qt::LeftButton);
    EXPECT_TRUE(prepared.isEmpty());
    window->openRename(work.id);
    // The rename sheet has just replaced the Default's open sign-in sheet, and that closing may
    // check the accounts as well. Clearing after it leaves the two checks of the rename sheet
    // alone.
    checked.clear();
    window->sheet()->reject();
    EXPECT_EQ(checked.size(), 2u);
}

TEST_F(GeminiAccountsTest, TheDefaultCardListsEveryProjectWithoutAnAccountOfItsOwn)
{
    const EngineProfile work = *gemini.addProfile(QStringLiteral("Work"));
    const Project plain = project(QStringLiteral("Plain"));
    const Project lost = project(QStringLiteral("Lost"));
    const Project used = project(QStringLiteral("Used"));
    // A random identifier belongs to no profile, so "Lost" counts as the Default's just like
    // "Plain", which has nothing stored.
    projects.storeProfile(HarnessProvider::gemini, QUuid::createUuid(), lost.id);
    projects.storeProfile(HarnessProvider::gemini, work.id, used.id);
    auto window = geminiWindow();
    AccountCard* home = window->card(GeminiProfiles::defaultProfileIdentifier);
    EXPECT_EQ(home->chipTexts(), (QStringList {"Plain", "Lost"}));
    EXPECT_EQ(home->folderText(), QStringLiteral("~ (shared)"));
    std::unique_ptr<QMenu> menu(home->makeMenu());
    EXPECT_EQ(menuTitles(*menu), (QStringList {"Rename…", "Color", "Check Sign-in"}));
    EXPECT_EQ(window->card(work.id)->chipTexts(), QStringList {"Used"});
}

} // namespace
} // namespace mirovanti::test

namespace mirovanti::test {

TEST_F(GeminiAccountsTest, SignInIsNotOfferedWhileAgyIsNotInstalled)
{
    // Gives a status for each engine and leaves the executable unset for Gemini alone when
    // installed is false, so the disabled button cannot be due to another engine.
    const auto statuses = [](bool installed) {
        std::vector<EngineStatus> all;
        for (const HarnessProvider engine : allCases<HarnessProvider>()) {
            EngineStatus status;
            status.provider = engine;
            if (engine != HarnessProvider::gemini || installed)
                status.executable = fake(toString(engine));
            all.push_back(status);
        }
        return all;
    };
    EngineAvailability::install(std::make_unique<EngineAvailability>(statuses(false)));
    // The installed availability is shared by later tests, so it is put back even if an ASSERT
    // returns early. Locals are destroyed in reverse order, so both windows are gone before that
    // happens.
    const auto restore = qScopeGuard([] { test::installSignedInEngines(); });
    const QUuid home = GeminiProfiles::defaultProfileIdentifier;
    gemini.setSignInState(home, {GeminiSignInState::Kind::signedOut});
    auto window = geminiWindow();
    QAbstractButton* signIn = window->card(home)->actionButton(QStringLiteral("Sign In…"));
    ASSERT_NE(signIn, nullptr);
    EXPECT_FALSE(signIn->isEnabled());
    EXPECT_EQ(signIn->toolTip(), QStringLiteral("Gemini is not installed on this computer."));
    QTest::mouseClick(signIn, Qt::LeftButton);
    EXPECT_TRUE(sheetsFor.empty()) << "no sign-in opened for an engine not installed";

    // Once it is installed, the card offers it.
    EngineAvailability::install(std::make_unique<EngineAvailability>(statuses(true)));
    // A second window is built after the change. This shows what a newly opened window offers, not
    // that one already open updates itself.
    auto installed = geminiWindow();
    signIn = installed->card(home)->actionButton(QStringLiteral("Sign In…"));
    EXPECT_TRUE(signIn->isEnabled());
    EXPECT_TRUE(signIn->toolTip().isEmpty());
}

} // namespace mirovanti::test
