// The built program started where no session bus answers, so no Secret
// Service either: the Gemini key saved in the Voice pane and a phone paired in
// the Phone pane behave as the panes say, kept while the program runs and gone
// after a restart.

#include "tests/app/EndToEnd/PhonePairingFixture.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

const QString keptUntilQuit = QStringLiteral("No Secret Service answers, so the key is kept only until you quit.");

class SecretsWithoutABusEndToEnd : public test::PhonePairingFixture {
protected:
    // The Meet tab's lobby, which knows whether a Gemini key is at hand.
    ::testing::AssertionResult openTheLobby(const QString& lobby)
    {
        focusWindow();
        if (clickPlaceUntil(QStringLiteral("place.workTab.Meet"), [&] { return note(QStringLiteral("meetLobby")) == lobby; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the lobby shows " << note(QStringLiteral("meetLobby")).toStdString()
                                             << "; notes:\n" << contextLog().toStdString();
    }

    // Settings ▸ Voice, which says what it holds.
    ::testing::AssertionResult openTheVoicePane(const QString& notice)
    {
        focusWindow();
        keys(QStringLiteral("ctrl+comma"));
        if (!test::waitUntil([&] { return !note(QStringLiteral("settingsPane")).isEmpty(); }, 20000))
            return ::testing::AssertionFailure() << "no settings window; notes:\n" << contextLog().toStdString();
        if (!clickPlaceUntil(QStringLiteral("settingsRow.voice"),
                [&] { return note(QStringLiteral("settingsPane")) == QLatin1String("Voice"); }))
            return ::testing::AssertionFailure() << "no Voice pane; notes:\n" << contextLog().toStdString();
        if (!test::waitUntil([&] { return note(QStringLiteral("voicePane.notice")) == notice; }, 20000))
            return ::testing::AssertionFailure() << "the Voice pane says "
                                                 << note(QStringLiteral("voicePane.notice")).toStdString();
        return ::testing::AssertionSuccess();
    }

    // The launch's notice in the window, which names the key and the phones among what is kept until quit.
    ::testing::AssertionResult toldOfTheMissingKeychain()
    {
        if (test::waitUntil([&] {
                return note(QStringLiteral("keychainNotice")) == QLatin1String("Secrets are kept only until you quit")
                    && note(QStringLiteral("keychainNoticeShown")) == QLatin1String("window");
            }, 30000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no notice of the keychain: "
                                             << note(QStringLiteral("keychainNoticeShown")).toStdString() << "\n"
                                             << programErrors().toStdString();
    }
};

} // namespace

TEST_F(SecretsWithoutABusEndToEnd, TheGeminiKeyAndAPairedPhoneAreKeptUntilQuit)
{
    ASSERT_FALSE(environment().contains(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"))) << "the run has a session bus";
    skipEngineSetup();
    // The Voice pane is one of the panes listed with the developer features.
    ASSERT_NO_FATAL_FAILURE(setDefault("mirovanti.devFeatures", true));
    seedProject(QStringLiteral("Atlas"));
    startProgram();
    ASSERT_TRUE(toldOfTheMissingKeychain());

    // The key typed in the Voice pane is taken, and the pane says for how long.
    ASSERT_TRUE(openTheLobby(QStringLiteral("enter:off keyNotice:shown")));
    ASSERT_TRUE(openTheVoicePane(QStringLiteral("No key saved.")));
    ASSERT_TRUE(typeIntoPlaceUntil(QStringLiteral("voicePane.keyField"), QStringLiteral("AIza-e2e-key"),
        [&] { return note(QStringLiteral("voicePane.typed")) == QLatin1String("12"); }))
        << note(QStringLiteral("voicePane.typed")).toStdString();
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("voicePane.saveKey"),
        [&] { return note(QStringLiteral("voicePane.notice")) == keptUntilQuit; }))
        << note(QStringLiteral("voicePane.notice")).toStdString();
    EXPECT_EQ(note(QStringLiteral("voicePane.typed")), QStringLiteral("0")) << "the field keeps no key once saved";
    saveScreenPicture(QStringLiteral("end-to-end-no-bus-voice-pane-light"));

    // A phone pairs with the code the Phone pane shows and is answered.
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("settingsRow.phone"),
        [&] { return note(QStringLiteral("settingsPane")) == QLatin1String("Phone"); }))
        << contextLog().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return !ask("GET /phone/ping HTTP/1.1\r\n\r\n").isEmpty(); }, 30000));
    const QByteArray token = pairedToken();
    ASSERT_FALSE(token.isEmpty());
    EXPECT_TRUE(get("projects", token).startsWith("HTTP/1.1 200 OK"));
    saveScreenPicture(QStringLiteral("end-to-end-no-bus-phone-pane-light"));
    ASSERT_TRUE(listedPhones(QStringLiteral("Test Phone: Paired with a code")));

    // While the program runs the key is at hand: the lobby lets the person in.
    keys(QStringLiteral("Escape"));
    ASSERT_TRUE(test::waitUntil(
        [&] { return note(QStringLiteral("meetLobby")) == QLatin1String("enter:on keyNotice:hidden"); }, 20000))
        << note(QStringLiteral("meetLobby")).toStdString() << "\n" << contextLog().toStdString();
    EXPECT_FALSE(programErrors().contains("AIza-e2e-key")) << "the key was written out";

    // After a restart neither is left: the lobby asks for a key, the pane has none, the phone is told to pair again.
    ASSERT_NO_FATAL_FAILURE(quitProgram());
    QFile::remove(home.filePath(QStringLiteral(".local/state/log/mirovanti/context.log")));
    ASSERT_NO_FATAL_FAILURE(setDefault("appAppearance", "dark"));
    startProgram();
    ASSERT_TRUE(toldOfTheMissingKeychain());
    const QByteArray refused = settledGet("projects", token);
    EXPECT_TRUE(refused.startsWith("HTTP/1.1 401 ")) << refused.constData();
    const Json body = Json::parse(bodyOf(refused).toStdString(), nullptr, false);
    EXPECT_EQ(body.value("pairAgain", false), true) << refused.constData();
    ASSERT_TRUE(openTheLobby(QStringLiteral("enter:off keyNotice:shown")));
    saveScreenPicture(QStringLiteral("end-to-end-no-bus-meet-lobby-dark"));
    ASSERT_TRUE(openTheVoicePane(QStringLiteral("No key saved.")));
    saveScreenPicture(QStringLiteral("end-to-end-no-bus-voice-pane-dark"));
    ASSERT_TRUE(listedPhones(QStringLiteral("Test Phone: Needs to pair again: its secret was not kept")));
    saveScreenPicture(QStringLiteral("end-to-end-no-bus-account-pane-dark"));
}
