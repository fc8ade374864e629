// A project's Meet tab as a person reaches it: the built program under a
// virtual display with a Secret Service of the run's own. Nothing here enters
// a meeting, so nothing reaches the voice service.

#include "core/Meet/MeetStore.h"
#include "tests/app/EndToEnd/EndToEndFixture.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Drives the Meet tab through two runs of the program that share one home folder and one Secret
// Service. The first run starts with no key, saves one through the settings pane and sees entering
// become possible. The second starts after a kill and must find entering possible at once. State
// is read from notes the program reports, and each wait ends when a note has the exact text
// expected.
class MeetLobbyEndToEnd : public test::EndToEndFixture {
protected:
    void SetUp() override
    {
        EndToEndFixture::SetUp();
        // A skip inside the base SetUp returns only from that function, so without this check the
        // setup would carry on in a skipped test.
        if (IsSkipped())
            return;
        if (QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty())
            SKIP_MISSING("gnome-keyring-daemon is needed (scripts/install-deps installs it)");
        const QString bus = startSecretService();
        ASSERT_FALSE(bus.isEmpty());
    }

    // Three saved meetings of the project, as its meetings folder holds them.
    void seedMeetings(const QUuid& projectID)
    {
        MeetStore store;
        store.root = home.filePath(QStringLiteral(".local/share/Mirovanti/meetings"));
        const QDateTime now = QDateTime::currentDateTime();
        const struct { const char* title; int daysAgo; int minutes; QStringList tasks; } meetings[] = {
            { "Release plan", 0, 12, { QStringLiteral("t1"), QStringLiteral("t2"), QStringLiteral("t3") } },
            { "Bug triage", 1, 25, { QStringLiteral("t4") } },
            { "Kick-off", 9, 40, {} },
        };
        for (const auto& meeting : meetings) {
            // Each meeting ends one minute before the present time of its day, so none lies in the
            // future. "Release plan", with 0 days and 12 minutes, starts 13 minutes ago and ends 1
            // minute ago.
            const QDateTime started = now.addDays(-meeting.daysAgo).addSecs(-meeting.minutes * 60 - 60);
            store.save(projectID, QString::fromUtf8(meeting.title), started, started.addSecs(meeting.minutes * 60),
                QStringLiteral("Notes"), std::nullopt, meeting.tasks, {}, {});
        }
    }

    void openMeetTab(const QString& lobby)
    {
        startProgram();
        focusWindow();
        // A failed assertion here leaves only this helper, which is why the test wraps its calls
        // in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.workTab.Meet"),
            [&] { return note(QStringLiteral("meetLobby")) == lobby; }))
            << note(QStringLiteral("meetLobby")).toStdString() << "\n" << contextLog().toStdString();
    }
};

} // namespace

TEST_F(MeetLobbyEndToEnd, TheMeetTabShowsTheLobbyAndAKeySavedFromItsNoticeEnablesEntering)
{
    skipEngineSetup();
    // Defaults are set while the program is not running, here and again before the second start.
    ASSERT_NO_FATAL_FAILURE(setDefault("mirovanti.devFeatures", true));
    const Project project = seedProject(QStringLiteral("Atlas"));
    seedMeetings(project.id);
    ASSERT_NO_FATAL_FAILURE(openMeetTab(QStringLiteral("enter:off keyNotice:shown")));
    ASSERT_NO_FATAL_FAILURE(saveScreenPicture(QStringLiteral("end-to-end-meet-lobby-light")));

    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("meetLobby.addKey"),
        [&] { return note(QStringLiteral("settingsPane")) == QLatin1String("Voice"); }))
        << note(QStringLiteral("settingsPane")).toStdString() << "\n" << contextLog().toStdString();
    // The note holds a length and not the text: the typed key has 12 characters, so "12" means all
    // of them arrived.
    ASSERT_TRUE(typeIntoPlaceUntil(QStringLiteral("voicePane.keyField"), QStringLiteral("AIza-e2e-key"),
        [&] { return note(QStringLiteral("voicePane.typed")) == QLatin1String("12"); }))
        << note(QStringLiteral("voicePane.typed")).toStdString();
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("voicePane.saveKey"), [&] {
        return note(QStringLiteral("voicePane.notice")) == QLatin1String("Key saved in the system keychain.");
    })) << note(QStringLiteral("voicePane.notice")).toStdString();
    keys(QStringLiteral("Escape"));
    // The lobby has to pick up the new key in the same run, without a restart.
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("meetLobby")) == QLatin1String("enter:on keyNotice:hidden"); },
        20000))
        << note(QStringLiteral("meetLobby")).toStdString() << "\n" << contextLog().toStdString();

    // SIGKILL can't be caught, so the program gets no chance to save on its way out. Whatever the
    // second run finds was stored before this point.
    program->sendSignal(SIGKILL);
    ASSERT_TRUE(program->waitForFinished(30000));
    program.reset();
    ASSERT_NO_FATAL_FAILURE(setDefault("appAppearance", "dark"));
    // No key is typed this time, so the lobby shows entering enabled only if the saved key
    // outlived the first process.
    ASSERT_NO_FATAL_FAILURE(openMeetTab(QStringLiteral("enter:on keyNotice:hidden")));
    ASSERT_NO_FATAL_FAILURE(saveScreenPicture(QStringLiteral("end-to-end-meet-lobby-dark")));
}
