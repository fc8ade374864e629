// The Claude & models and Account settings panes, reached as a person reaches
// them, and the Google step of a new installation's first start: the built
// program under a virtual display, driven by xdotool.

#include "app/Remote/PhoneAuth.h"
#include "tests/app/EndToEnd/PhonePairingFixture.h"

#include <QFile>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class AccountPanesEndToEnd : public test::PhonePairingFixture {};

} // namespace

TEST_F(AccountPanesEndToEnd, TheClaudeAndAccountPanesAreReachedFromTheSettingsSidebar)
{
    // Called before the program starts, so that no setup step stands between the start and the
    // settings. The new installation's test leaves it out, because it expects that step.
    skipEngineSetup();
    startProgram();
    focusWindow();
    keys(QStringLiteral("ctrl+comma"));
    // The pane that opens first must be reported before the sidebar is clicked.
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("settingsPane")) == QLatin1String("Appearance"); }, 20000))
        << contextLog().toStdString();
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("settingsRow.claude"),
                                [&] { return note(QStringLiteral("settingsPane")) == QLatin1String("Claude Code"); }))
        << contextLog().toStdString();
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("settingsRow.account"),
                                [&] { return note(QStringLiteral("settingsPane")) == QLatin1String("Agent accounts"); }))
        << contextLog().toStdString();
    EXPECT_TRUE(note(QStringLiteral("googleStep")).isEmpty()) << "the home had the step behind it";
}

TEST_F(AccountPanesEndToEnd, ANewInstallationIsOfferedTheGoogleStepAndSkippingLeadsToTheWelcome)
{
    ASSERT_FALSE(startDesktopKeyring().isEmpty());
    // Without its defaults file the home counts as new. remove() fails when there is no file, so
    // this also proves that the fixture had written one to the expected path.
    ASSERT_TRUE(QFile::remove(defaultsPath()));
    startProgram();
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("googleStep")) == QLatin1String("Sign in with Google"); },
                                30000))
        << contextLog().toStdString();
    // Any text in this note means that the engine setup has taken the Google step's place.
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("googleStepSkip"),
                                [&] { return !note(QStringLiteral("engineSetup")).isEmpty(); }))
        << contextLog().toStdString();
    // Declared outside the wait so that the failure message can print what was last read.
    Json defaults;
    EXPECT_TRUE(test::waitUntil(
        [&] {
            QFile file(defaultsPath());
            // Parsing without exceptions matters here: a file that is missing or half written
            // gives a value that is not an object, and the wait simply reads again.
            defaults = Json::parse(file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string(),
                                   nullptr, false);
            return defaults.is_object() && defaults.value("mirovanti.onboarding.googleStepDone", false);
        },
        20000))
        << defaults.dump();
    EXPECT_TRUE(defaults.value("mirovanti.onboarding.googleStepEligible", false)) << defaults.dump();
}

TEST_F(AccountPanesEndToEnd, APhoneIsPairedWithTheCodeThePhonePaneShows)
{
    // No phone is kept without a keychain to hold its secrets.
    if (QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty())
        SKIP_MISSING("gnome-keyring-daemon is needed (scripts/install-deps installs it)");
    // The keychain has to be running before the program starts and looks for it.
    ASSERT_FALSE(startSecretService().isEmpty());
    skipEngineSetup();
    startProgram();
    ASSERT_TRUE(openThePhonePane());
    const QString code = shownCode();
    // The text as the pane shows it, 11 characters long, while shownCode() gives the form that
    // pair() takes.
    const QString shown = note(QStringLiteral("phonePane.code"));
    EXPECT_EQ(shown.size(), 11) << shown.toStdString();
    const QByteArray paired = pair(code);
    EXPECT_TRUE(paired.startsWith("HTTP/1.1 200 OK")) << paired.constData();
    // The used code must be gone before shownCode() is asked again, or the old one could be taken
    // for the new.
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("phonePane.code")).isEmpty(); }, 20000))
        << "the code goes once a phone used it";

    // Five wrong codes end a pairing too.
    const QString right = shownCode();
    ASSERT_FALSE(right.isEmpty()) << contextLog().toStdString();
    // Picks a code that is sure to be wrong: 000000, or 111111 if 000000 happens to be right.
    const QString wrong = right == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    // Starts at 1 and stops short of the limit, leaving the last guess for the line below: with
    // five allowed, attempts 1 to 4 get 401 and the fifth gets 429.
    for (int attempt = 1; attempt < PhoneAuth::wrongCodesAllowed; ++attempt)
        EXPECT_TRUE(pair(wrong).startsWith("HTTP/1.1 401")) << attempt;
    EXPECT_TRUE(pair(wrong).startsWith("HTTP/1.1 429")) << "the last guess is told the pairing ended";
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("phonePane.code")).isEmpty(); }, 20000));

    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("settingsRow.account"),
                                [&] { return note(QStringLiteral("settingsPane")) == QLatin1String("Agent accounts"); }))
        << contextLog().toStdString();
    // The whole text is compared, so the phone paired first is still kept and the pairing that
    // failed added no other.
    EXPECT_TRUE(test::waitUntil([&] { return note(QStringLiteral("accountPhones")) == QLatin1String("Test Phone: Paired with a code"); }, 20000))
        << note(QStringLiteral("accountPhones")).toStdString();
    saveScreenPicture(QStringLiteral("phone-pane-e2e-account"));
}
