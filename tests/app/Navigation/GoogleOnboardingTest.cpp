// The Google step of the first start: which installations are offered it,
// how it is finished, and its card's states as a person drives it.

#include "app/Brisenta/BrisentaProjects.h"
#include "app/Remote/AccountSecretStorage.h"
#include "app/Remote/GoogleAccount.h"
#include "app/Brisenta/BrisentaStore.h"
#include "app/Store/ProjectStore.h"
#include "app/Views/Onboarding/GoogleOnboarding.h"
#include "app/Views/Window/ContentView.h"
#include "core/Foundation/Defaults.h"
#include "core/Foundation/SerialQueue.h"
#include "tests/support/FakeAccount.h"
#include "tests/support/MemoryKeychain.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;
using test::FakeGoogleAccount;

namespace {

// When this key is true, the gate takes the installation for one that was set up before the Google
// step.
constexpr const char* engineSelectionMarker = "engineSelectionConfigured";

class GoogleOnboardingTest : public ::testing::Test {
protected:
    // The domain has a fixed name, so values left by an earlier run could otherwise decide the
    // gate before the test does.
    void SetUp() override { test::clearDefaults(domain); }
    void TearDown() override
    {
        // Drops the shared account a test may have installed, so the next test doesn't start with
        // its sign-in.
        GoogleAccount::install(nullptr);
        test::clearDefaults(domain);
        test::clearStandardDefaults();
    }

    bool stored(const char* key) const { return domain.boolValue(QLatin1String(key)); }

    Defaults domain {QStringLiteral("test.googleStep")};
};

TEST_F(GoogleOnboardingTest, TheOfferIsDecidedOnceFromWhetherTheInstallationWasSetUpBefore)
{
    {
        // Making the gate is what takes the decision and stores it; nothing else has to be called.
        GoogleOnboardingGate fresh(domain);
        EXPECT_TRUE(fresh.eligible());
        EXPECT_FALSE(fresh.done());
        EXPECT_TRUE(domain.contains(QLatin1String(GoogleOnboardingGate::eligibleKey)));
        EXPECT_TRUE(stored(GoogleOnboardingGate::eligibleKey));
    }
    // Once decided, the marker changes nothing.
    domain.setValue(QLatin1String(engineSelectionMarker), true);
    // This is a new gate on the same domain, so it answers from the stored decision and not from
    // the marker.
    EXPECT_TRUE(GoogleOnboardingGate(domain).eligible());

    // An installation set up before the step existed is never offered it, whatever happens to the marker.
    test::clearDefaults(domain);
    domain.setValue(QLatin1String(engineSelectionMarker), true);
    EXPECT_FALSE(GoogleOnboardingGate(domain).eligible());
    // The "no" has to be stored too. Without the key, the gate made after the marker is removed
    // would decide afresh and offer the step.
    EXPECT_TRUE(domain.contains(QLatin1String(GoogleOnboardingGate::eligibleKey)));
    domain.remove(QLatin1String(engineSelectionMarker));
    EXPECT_FALSE(GoogleOnboardingGate(domain).eligible());
    // Only removing the decision decides again.
    domain.remove(QLatin1String(GoogleOnboardingGate::eligibleKey));
    // Decides without a gate object. The marker was removed above, so the answer is now yes.
    GoogleOnboardingGate::prepare(domain);
    EXPECT_TRUE(stored(GoogleOnboardingGate::eligibleKey));
}

TEST_F(GoogleOnboardingTest, SkippingIsRememberedAndASignedInAccountFinishesTheStep)
{
    // This test runs on the standard defaults instead of `domain`, so a leftover "done" there
    // would hide the step from the start.
    Defaults::standard().remove(QLatin1String(GoogleOnboardingGate::doneKey));
    QTemporaryDir folder;
    ProjectStore store(folder.filePath(QStringLiteral("projects.json")));
    BrisentaStore database(folder.filePath(QStringLiteral("app.db")));
    BrisentaProjects onboarding(database);
    GoogleAccount::install(std::make_unique<FakeGoogleAccount>());
    // The cast holds because the fake was installed just above. install() takes it over, so this
    // reference is good until TearDown() replaces the account.
    auto& account = static_cast<FakeGoogleAccount&>(GoogleAccount::shared());
    {
        // The block ends the life of gate and view. The next one builds new ones on the same
        // stored defaults, which is how a restart is played.
        GoogleOnboardingGate gate(Defaults::standard());
        ContentView view(store, onboarding, gate);
        view.resize(1000, 700);
        view.show();
        ASSERT_EQ(view.face(), ContentView::Face::googleStep);
        auto* step = view.findChild<GoogleOnboardingView*>();
        ASSERT_NE(step, nullptr);
        ASSERT_TRUE(step->isVisible());
        // Skipping while a sign-in runs leaves at once; the sign-in still ends at the account.
        QTest::mouseClick(step->card()->mainButton(), Qt::LeftButton);
        EXPECT_EQ(account.signIns, 1);
        QTest::mouseClick(step->card()->skipButton(), Qt::LeftButton);
        // Skipping is stored right away, although the sign-in has not ended yet.
        EXPECT_TRUE(Defaults::standard().boolValue(QLatin1String(GoogleOnboardingGate::doneKey)));
        EXPECT_EQ(view.face(), ContentView::Face::welcome);
        // The sign-in ends only now, when the window has already moved on to the welcome face.
        account.finishSignIn(std::nullopt, QStringLiteral("Google sign-in could not be completed."));
    }
    {
        // After a restart the step stays away without any account.
        GoogleOnboardingGate gate(Defaults::standard());
        // The two answers are separate: the installation stays eligible, and it is "done" alone
        // that keeps the step away.
        EXPECT_TRUE(gate.eligible());
        EXPECT_TRUE(gate.done());
        ContentView view(store, onboarding, gate);
        EXPECT_EQ(view.face(), ContentView::Face::welcome);
    }
    // Already signed in at the start: the step is done as the window appears and never shown.
    test::clearDefaults(Defaults::standard());
    // The defaults were cleared first, so nothing remembers the skip and only the profile can
    // finish the step.
    account.setProfile(FakeGoogleAccount::profile(QStringLiteral("s"), QStringLiteral("a@example.com")));
    {
        GoogleOnboardingGate gate(Defaults::standard());
        EXPECT_TRUE(gate.eligible());
        ContentView view(store, onboarding, gate);
        EXPECT_NE(view.face(), ContentView::Face::googleStep);
        EXPECT_TRUE(Defaults::standard().boolValue(QLatin1String(GoogleOnboardingGate::doneKey)));
        // The step was never built, not merely hidden.
        EXPECT_EQ(view.findChild<GoogleOnboardingView*>(), nullptr);
        // Signing out later does not bring it back.
        account.setProfile(std::nullopt);
        // "Done" is already stored, so losing the account doesn't count any more.
        EXPECT_NE(view.face(), ContentView::Face::googleStep);
    }
    // A sign-in that succeeds while the step shows finishes it.
    test::clearDefaults(Defaults::standard());
    {
        GoogleOnboardingGate gate(Defaults::standard());
        ContentView view(store, onboarding, gate);
        ASSERT_EQ(view.face(), ContentView::Face::googleStep);
        // No button is pressed: the change of profile alone has to finish the step, and it does so
        // without a wait.
        account.setProfile(FakeGoogleAccount::profile(QStringLiteral("s"), QStringLiteral("a@example.com")));
        EXPECT_TRUE(gate.done());
        EXPECT_NE(view.face(), ContentView::Face::googleStep);
    }
}

TEST_F(GoogleOnboardingTest, ReturnSignsInOnceAndAFailureOffersRetry)
{
    FakeGoogleAccount account;
    int skips = 0;
    // The account is handed to the view directly, so this test needs no shared one. Skips are
    // counted to show at the end that nothing but the skip button reported one.
    GoogleOnboardingView view(account, [&] { ++skips; });
    view.resize(800, 640);
    view.show();
    view.activateWindow();
    GoogleOnboardingCard* card = view.card();
    EXPECT_EQ(card->mainButton()->text(), QStringLiteral("Sign in with Google"));
    EXPECT_FALSE(card->progressRow()->isVisible());
    EXPECT_FALSE(card->errorLabel()->isVisible());

    QTest::keyClick(card, Qt::Key_Return);
    EXPECT_EQ(account.signIns, 1);
    EXPECT_TRUE(card->progressRow()->isVisible());
    EXPECT_FALSE(card->mainButton()->isVisible());
    EXPECT_TRUE(card->skipButton()->isVisible()) << "skipping stays possible while signing in";
    // The main button is hidden now, but the key still reaches the card, which has to ignore it
    // while a sign-in runs.
    QTest::keyClick(card, Qt::Key_Return);
    EXPECT_EQ(account.signIns, 1) << "Return while signing in does nothing";
    test::saveWidgetPictures(view, QStringLiteral("google-step-signing-in"));

    // No profile together with a text is a failure: the card shows the text and turns its button
    // into "Retry".
    account.finishSignIn(std::nullopt, QStringLiteral("Google returned an invalid ID token."));
    ASSERT_TRUE(test::waitUntil([&] { return !card->signingIn(); }));
    EXPECT_EQ(card->errorLabel()->text(), QStringLiteral("Google returned an invalid ID token."));
    EXPECT_TRUE(card->errorLabel()->isVisible());
    EXPECT_EQ(card->mainButton()->text(), QStringLiteral("Retry"));
    test::saveWidgetPictures(view, QStringLiteral("google-step-failed"));

    QTest::keyClick(card, Qt::Key_Return);
    EXPECT_EQ(account.signIns, 2);
    // The old message goes as soon as the new attempt starts, not when it ends.
    EXPECT_FALSE(card->errorLabel()->isVisible());
    // A sign-in that reports nothing goes back to the offer.
    account.finishSignIn(std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return !card->signingIn(); }));
    EXPECT_EQ(card->mainButton()->text(), QStringLiteral("Sign in with Google"));
    EXPECT_FALSE(card->errorLabel()->isVisible());
    QTest::mouseClick(card->skipButton(), Qt::LeftButton);
    EXPECT_EQ(skips, 1);
}

TEST_F(GoogleOnboardingTest, WithoutABrowserTheStepSaysSoAndCopiesTheLink)
{
    // The keychain lives in memory, so the test neither reads nor changes the one of the system.
    const auto keychain = std::make_shared<test::MemoryKeychain>();
    AccountKeychain storage {KeychainStore(keychain, false)};
    GoogleAccount::Options options;
    // The account gets only a pointer, so `storage` is declared before it and outlives it.
    options.storage = &storage;
    options.clientID = QStringLiteral("client.apps");
    options.authorization = QUrl(QStringLiteral("https://accounts.example"));
    // Returning false says the link could not be opened, which makes the account keep it as its
    // unopened link.
    options.open = [](const QUrl&) { return false; };
    GoogleAccount account(options);
    GoogleOnboardingView view(account, [] {});
    view.resize(800, 640);
    view.show();
    GoogleOnboardingCard* card = view.card();
    EXPECT_FALSE(card->copyLinkButton()->isVisible());
    QTest::mouseClick(card->mainButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return card->copyLinkButton()->isVisible(); }));
    EXPECT_EQ(card->errorLabel()->text(), GoogleAccount::noBrowserText);
    EXPECT_TRUE(card->errorLabel()->isVisible());
    // Emptied first, so the text found afterwards can only come from the click.
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(card->copyLinkButton(), Qt::LeftButton);
    // The link is optional and is dereferenced on the next line, so the test stops here if it is
    // missing.
    ASSERT_TRUE(account.unopenedLink());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), account.unopenedLink()->toString());
    test::saveWidgetPictures(view, QStringLiteral("google-step-no-browser"));
    // Waits for the account's queued keychain work, which could otherwise still run when `storage`
    // and the account are gone.
    GoogleAccount::keychainQueue().drain();
}

TEST_F(GoogleOnboardingTest, Pictures)
{
    FakeGoogleAccount account;
    // Each size gets a view of its own. The fake has no profile and nothing is clicked, so both
    // show the plain offer.
    for (const auto& [size, name] : {std::pair {QSize(860, 520), "narrow"}, {QSize(1280, 860), "wide"}}) {
        GoogleOnboardingView view(account, [] {});
        view.resize(size);
        view.show();
        test::saveWidgetPictures(view, QStringLiteral("google-step-") + QLatin1String(name));
    }
}

} // namespace
