// The Voice pane of Settings as a person uses it: the built program under a
// virtual display with a session bus and a Secret Service of the run's own,
// driven by xdotool; the key typed there outlives a restart.

#include "tests/app/EndToEnd/EndToEndFixture.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Saves a key in the pane, kills the program and starts it again to see that the key is still
// known. SetUp brings up the secret service before any program starts, and the service is not
// restarted between the two runs, so the key can be found there again. openVoicePane serves both
// starts, and the notice it is given tells them apart: no key at first, a saved one afterwards.
class VoicePaneEndToEnd : public test::EndToEndFixture {
protected:
    void SetUp() override
    {
        EndToEndFixture::SetUp();
        if (IsSkipped())
            return;
        // A missing daemon skips the test, while one that is installed but gives no bus address
        // fails it.
        if (QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty())
            SKIP_MISSING("gnome-keyring-daemon is needed (scripts/install-deps installs it)");
        const QString bus = startSecretService();
        ASSERT_FALSE(bus.isEmpty());
    }

    void openVoicePane(const QString& notice)
    {
        startProgram();
        focusWindow();
        keys(QStringLiteral("ctrl+comma"));
        ASSERT_TRUE(test::waitUntil([&] { return !note(QStringLiteral("settingsPane")).isEmpty(); }, 20000))
            << contextLog().toStdString();
        ASSERT_TRUE(clickPlaceUntil(QStringLiteral("settingsRow.voice"),
                                    [&] { return note(QStringLiteral("settingsPane")) == QLatin1String("Voice"); }))
            << note(QStringLiteral("settingsPane")).toStdString() << "\n"
            << contextLog().toStdString();
        ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("voicePane.notice")) == notice; }, 20000))
            << note(QStringLiteral("voicePane.notice")).toStdString();
    }
};

} // namespace

TEST_F(VoicePaneEndToEnd, AKeySavedInThePaneIsKeptInTheKeychainAcrossARestart)
{
    skipEngineSetup();
    // The Voice pane is one of the panes offered with the developer features.
    ASSERT_NO_FATAL_FAILURE(setDefault("mirovanti.devFeatures", true));
    ASSERT_NO_FATAL_FAILURE(openVoicePane(QStringLiteral("No key saved.")));
    // The pane notes the length of what was typed, not the text: "AIza-e2e-key" has 12 characters,
    // so "12" means that the whole key arrived.
    ASSERT_TRUE(typeIntoPlaceUntil(QStringLiteral("voicePane.keyField"), QStringLiteral("AIza-e2e-key"),
                                   [&] { return note(QStringLiteral("voicePane.typed")) == QLatin1String("12"); }))
        << note(QStringLiteral("voicePane.typed")).toStdString();
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("voicePane.saveKey"), [&] {
        return note(QStringLiteral("voicePane.notice")) == QLatin1String("Key saved in the system keychain.");
    })) << note(QStringLiteral("voicePane.notice")).toStdString();
    EXPECT_EQ(note(QStringLiteral("voicePane.typed")), QStringLiteral("0")) << "the field keeps no key once saved";
    ASSERT_NO_FATAL_FAILURE(saveScreenPicture(QStringLiteral("end-to-end-voice-pane-saved-light")));
    EXPECT_FALSE(programErrors().contains("AIza-e2e-key")) << "the key was written out";

    // SIGKILL leaves the program no chance to store anything on its way out, so the key must
    // already have been kept when it was saved.
    program->sendSignal(SIGKILL);
    ASSERT_TRUE(program->waitForFinished(30000));
    program.reset();
    ASSERT_NO_FATAL_FAILURE(setDefault("appAppearance", "dark"));
    // Nothing is typed in this run, so the notice can only come from the key stored before the
    // kill.
    ASSERT_NO_FATAL_FAILURE(openVoicePane(QStringLiteral("A key is saved in the keychain.")));
    ASSERT_NO_FATAL_FAILURE(saveScreenPicture(QStringLiteral("end-to-end-voice-pane-kept-dark")));
}
