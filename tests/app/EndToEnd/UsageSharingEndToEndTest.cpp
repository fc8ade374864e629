// With development features on, the Usage settings pane is the real one: the
// built program under a virtual display, driven by keys and clicks, in the
// light and in the dark appearance.

#include "tests/app/EndToEnd/EndToEndFixture.h"

#include "core/Foundation/Json.h"

#include <QDir>
#include <QFile>
#include <csignal>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Runs the same steps once per appearance, each time in a fresh program: open Settings by
// shortcut, go to the usage row, press the sharing switch and wait for the request to sign in. The
// stored defaults outlive a program, so setDefaults writes them again before each start, after the
// previous program has ended.
class UsageSharingEndToEnd : public test::EndToEndFixture {
protected:
    void setDefaults(const char* appearance)
    {
        ASSERT_NO_FATAL_FAILURE(setDefault("mirovanti.devFeatures", true));
        ASSERT_NO_FATAL_FAILURE(setDefault("appAppearance", appearance));
        // Sharing is put back to off for each pass, so that the single press of the switch always
        // turns it on, whatever the pass before left stored.
        ASSERT_NO_FATAL_FAILURE(setDefault("shareUsageAnalytics", false));
    }
};

} // namespace

TEST_F(UsageSharingEndToEnd, TheUsagePaneSwitchesSharingOnAndAsksForASignIn)
{
    skipEngineSetup();
    for (const char* appearance : {"light", "dark"}) {
        SCOPED_TRACE(appearance);
        // No program runs yet on the first pass, so only the second has one to end.
        if (program) {
            program->sendSignal(SIGKILL);
            ASSERT_TRUE(program->waitForFinished(20000));
            program.reset();
            // The next window found must be the new program's.
            ASSERT_TRUE(test::waitUntil(
                [&] { return tool({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^Mirovanti$")}).isEmpty(); },
                20000));
            // The old log ends with the usage pane open and the sign-in status shown, which would
            // meet this pass's waits too early.
            QFile::remove(home.filePath(QStringLiteral(".local/state/log/mirovanti/context.log")));
        }
        ASSERT_NO_FATAL_FAILURE(setDefaults(appearance));
        ASSERT_NO_FATAL_FAILURE(startProgram());
        focusWindow();
        keys(QStringLiteral("ctrl+comma"));
        ASSERT_TRUE(test::waitUntil([&] { return !note(QStringLiteral("settingsPane")).isEmpty(); }, 30000))
            << contextLog().toStdString();
        ASSERT_TRUE(clickPlaceUntil(QStringLiteral("settingsRow.usage"),
            [&] { return note(QStringLiteral("settingsPane")) == QLatin1String("Share usage analytics"); }))
            << contextLog().toStdString();
        ASSERT_TRUE(press(QStringLiteral("usageSharingSwitch")));
        ASSERT_TRUE(test::waitUntil(
            [&] { return note(QStringLiteral("usageSharingStatus")) == QLatin1String("Sign in to Brisenta to share usage"); },
            40000))
            << contextLog().toStdString();
        saveWindowPicture(QStringLiteral("usage-sharing-e2e-") + QLatin1String(appearance));
    }
}
