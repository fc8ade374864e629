#include "app/Harness/Session/HarnessSession.h"
#include "app/Harness/Session/RemoteSessionLoading.h"
#include "app/Host/HostRegistry.h"
#include "app/Meet/MeetPresence.h"
#include "app/Meet/MeetRooms.h"
#include "app/Store/ProjectStore.h"
#include "app/Tasks/TaskStore.h"
#include "app/Views/Meet/MeetEntrance.h"
#include "app/Views/Meet/MeetLobbyView.h"
#include "app/Views/MeetRoom/MeetSectionView.h"
#include "app/Widgets/WorkingRing.h"
#include "core/Foundation/Defaults.h"
#include "app/Meet/MeetLiveVoice.h"
#include "app/Views/Meet/MeetNotesPanel.h"
#include "app/Views/MeetRoom/MeetRoomView.h"
#include "tests/support/FakeKeyStorage.h"
#include "tests/support/FakeVoiceAudio.h"
#include "tests/support/GeminiLiveStandIn.h"
#include "tests/support/FakeRemoteHost.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QDir>
#include <QApplication>
#include <QDirIterator>
#include <QPlainTextEdit>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QScopeGuard>
#include <QTest>
#include <gtest/gtest.h>

namespace mirovanti {
namespace {

using test::FakeKeyStorage;

// Joins the text of the Markdown files directly in the folder, without going into subfolders. The
// files come in no promised order and a missing folder gives an empty string, so callers search
// the result for a phrase and do not compare it whole.
QString notesUnder(const QString& folder)
{
    QString all;
    QDirIterator files(folder, { QStringLiteral("*.md") }, QDir::Files);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly))
            all += QString::fromUtf8(file.readAll());
    }
    return all;
}

// Finds the badge by its accessible name, at any depth. isVisible() also needs every ancestor to
// be shown, so a badge inside a hidden room counts as not shown.
bool liveBadgeShown(QWidget& room)
{
    const QList<QWidget*> parts = room.findChildren<QWidget*>();
    return std::any_of(parts.cbegin(), parts.cend(), [](QWidget* part) {
        return part->accessibleName() == QStringLiteral("Live") && part->isVisible();
    });
}

// Gives each test its own folder, project and key, and owns the sections it shows. The project may
// be changed before show(), as the host tests do with hostID, since the section is built from it
// there.
class MeetSectionViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Settings left from an earlier run would otherwise reach the section through services().
        test::clearDefaults(defaults);
        project.name = QStringLiteral("Atlas");
        project.path = dir.path() + QStringLiteral("/atlas");
        QDir().mkpath(project.path);
        // With a key stored, show() can wait for the lobby to report it before a test clicks
        // anything.
        keys->set(QStringLiteral("AIza-test"));
    }
    void TearDown() override
    {
        // The views go before the meetings they show, so leaveAll() ends sessions that no section
        // is displaying. What follows undoes the changes to process-wide state: the "lab"
        // connection, the project's conversations and its tasks.
        sections.clear();
        MeetRooms::shared().leaveAll();
        HostRegistry::shared().setConnection(QStringLiteral("lab"), HostConnectionState {});
        for (HarnessSession* session : HarnessSession::conversations(project.id))
            session->isClosed = true;
        TaskStore::forget(project.id);
    }

    // The fixed clock is what makes the expected title "Dec 16 meeting" hold on whatever day the
    // tests run. makeVoice is left as it is by default; voiceAt() sets it.
    MeetSectionView::Services services()
    {
        MeetStore store;
        store.root = dir.path() + QStringLiteral("/meetings");
        // 16 December, in the afternoon.
        return { keys, &defaults, store, [] { return QDateTime(QDate(2025, 12, 16), QTime(15, 30)); } };
    }

    // Services whose voice is Gemini Live at `endpoint`, heard and spoken through `audio`.
    MeetSectionView::Services voiceAt(const QUrl& endpoint, const std::shared_ptr<test::FakeVoiceAudio>& audio)
    {
        MeetSectionView::Services withVoice = services();
        // Endpoint and audio are captured by value because the section calls this when a meeting
        // needs its voice, long after voiceAt() has returned. The test keeps its own share of the
        // audio object.
        withVoice.makeVoice = [endpoint, audio](LiveVoiceToolset toolset) -> std::unique_ptr<MeetVoiceClient> {
            return std::make_unique<MeetLiveVoice>([] { return std::optional(QStringLiteral("AIza-test")); }, audio,
                endpoint, std::move(toolset));
        };
        return withVoice;
    }

    MeetSectionView& show() { return show(services(), QSize(1100, 800)); }
    // Builds a section, shows it and returns once its window is exposed and the stored key has
    // reached the lobby. With no key in the storage the second wait ends at once. The returned
    // reference stays good when more sections are added, since the vector moves the pointers and
    // not the widgets, but it dies with sections.clear().
    MeetSectionView& show(MeetSectionView::Services with, QSize size)
    {
        sections.push_back(std::make_unique<MeetSectionView>(project, std::move(with)));
        MeetSectionView& section = *sections.back();
        section.resize(size);
        section.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&section));
        EXPECT_TRUE(test::waitUntil([&] { return section.lobbyState().hasGeminiKey() || !keys->get(); }));
        return section;
    }

    // The store's folder for this project: its id in upper case without braces. The id is read at
    // each call, so a test that replaces the project gets the new one's folder.
    QString meetingsFolder() const { return dir.path() + QStringLiteral("/meetings/") + project.id.toString(QUuid::WithoutBraces).toUpper(); }

    QTemporaryDir dir;
    Project project;
    Defaults defaults {QStringLiteral("test.meetSection")};
    std::shared_ptr<FakeKeyStorage> keys = std::make_shared<FakeKeyStorage>();
    std::vector<std::unique_ptr<MeetSectionView>> sections;
};

TEST_F(MeetSectionViewTest, EnteringMutedBuildsRegistersAndStartsTheMeeting)
{
    MeetSectionView& section = show();
    ASSERT_NE(section.lobby(), nullptr);
    // The microphone is switched off in the lobby, before there is a session; the check on micOn()
    // below shows that the choice is carried into the new meeting.
    QTest::mouseClick(section.lobby()->micButton(), Qt::LeftButton);
    QTest::mouseClick(section.lobby()->enterButton(), Qt::LeftButton);

    const std::shared_ptr<MeetSession> session = MeetRooms::shared().session(project.id);
    ASSERT_NE(session, nullptr);
    EXPECT_FALSE(session->micOn());
    EXPECT_EQ(session->title(), QStringLiteral("Dec 16 meeting"));
    EXPECT_EQ(session->phase().kind, MeetSession::Phase::Kind::connecting);
    EXPECT_TRUE(MeetPresence::shared().isLive(project.id));
    // The room and the lobby may overlap during the change, so the wait asks for both: the room
    // visible and the lobby gone.
    ASSERT_TRUE(test::waitUntil([&] { return section.room() && section.room()->isVisible() && !section.lobby(); }));
    auto* title = section.room()->findChild<QLabel*>(QStringLiteral("meet-room-title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Dec 16 meeting"));

    // Another project's view and back: a new section shows the same meeting.
    sections.clear();
    // Clearing the sections destroyed the view but not the meeting, which MeetRooms still holds.
    // The new section therefore opens straight in the room, and the last check compares pointers
    // to prove it is the same session and not a copy with the same title.
    MeetSectionView& again = show();
    ASSERT_NE(again.room(), nullptr);
    EXPECT_EQ(again.room()->findChild<QLabel*>(QStringLiteral("meet-room-title"))->text(), QStringLiteral("Dec 16 meeting"));
    EXPECT_EQ(MeetRooms::shared().session(project.id), session);

    session->setNotes(QStringLiteral("Ship Friday"));
    QTest::mouseClick(again.room()->findChild<QAbstractButton*>(QStringLiteral("meet-leave")), Qt::LeftButton);
    EXPECT_EQ(MeetRooms::shared().session(project.id), nullptr);
    EXPECT_FALSE(MeetPresence::shared().isLive(project.id));
    // The registries are already empty when the click returns, but the lobby and its recent list
    // come later, hence the wait here and not above.
    ASSERT_TRUE(test::waitUntil([&] { return again.lobby() && again.lobbyState().recent().size() == 1; }));
    EXPECT_EQ(again.lobbyState().recent().front().title, QStringLiteral("Dec 16 meeting"));
    EXPECT_TRUE(notesUnder(meetingsFolder()).contains(QStringLiteral("Ship Friday")));
}

TEST_F(MeetSectionViewTest, ALeaveFinishingAfterANewerMeetingLeavesTheNewerOneRegistered)
{
    MeetSectionView& section = show();
    section.enter({ true });
    const std::shared_ptr<MeetSession> first = MeetRooms::shared().session(project.id);
    ASSERT_NE(first, nullptr);
    std::shared_ptr<MeetSession> newer;
    // Starts a second meeting from inside the first one's leave, at the moment its phase turns to
    // ending. The check on newer keeps a further phase change from creating a third one. When
    // leave() then finishes, it must unregister the project only if the registered session is
    // still its own.
    QObject::connect(first.get(), &MeetSession::phaseChanged, first.get(), [&] {
        if (first->phase().kind != MeetSession::Phase::Kind::ending || newer)
            return;
        newer = std::make_shared<MeetSession>(project, section.host(), true, std::nullopt, services().store);
        MeetRooms::shared().setSession(project.id, newer);
        MeetPresence::shared().enterLive(*newer);
    });
    // The spy is set before leaving so that a change announced during the call is counted too.
    QSignalSpy recent(&section.lobbyState(), &MeetLobbyState::recentChanged);
    section.leave(first);
    EXPECT_EQ(MeetRooms::shared().session(project.id), newer);
    EXPECT_TRUE(MeetPresence::shared().isLive(project.id));
    ASSERT_TRUE(test::waitUntil([&] { return recent.count() > 0; }));
    EXPECT_EQ(section.lobbyState().recent().size(), 1);

    // The same rows read again announce nothing.
    const QFuture<void> read = section.reloadRecent();
    // Waiting for the read to finish gives the count below its meaning: checked earlier, it would
    // still be 1 simply because nothing had been read yet.
    ASSERT_TRUE(test::waitUntil([&] { return read.isFinished(); }));
    EXPECT_EQ(recent.count(), 1);
}

TEST_F(MeetSectionViewTest, AServerStillListingItsConversationsShowsWhyBeforeAnyAttempt)
{
    project.hostID = QStringLiteral("lab");
    // Set before the section is built, so that the notice is there from the start, with no click
    // needed to bring it up.
    RemoteSessionLoading::state(project.id).knowsList = false;
    MeetSectionView& section = show();
    EXPECT_EQ(section.noticeText(), QStringLiteral("Loading the server's conversations…"));
    EXPECT_TRUE(section.noticeSpins());
    // The attempt is turned away: no session is registered and the notice stays the same.
    QTest::mouseClick(section.lobby()->enterButton(), Qt::LeftButton);
    EXPECT_EQ(MeetRooms::shared().session(project.id), nullptr);
    EXPECT_EQ(section.noticeText(), QStringLiteral("Loading the server's conversations…"));
}

TEST_F(MeetSectionViewTest, AnOfflineHostIsToldAfterAnAttemptAndClearedByALaterEntry)
{
    project.hostID = QStringLiteral("lab");
    // With the list known, the loading notice is ruled out, and the offline host is left as the
    // one reason to refuse. That reason stays unsaid until someone tries to enter.
    RemoteSessionLoading::state(project.id).knowsList = true;
    MeetSectionView& section = show();
    EXPECT_EQ(section.noticeText(), QString());
    QTest::mouseClick(section.lobby()->enterButton(), Qt::LeftButton);
    EXPECT_EQ(MeetRooms::shared().session(project.id), nullptr);
    EXPECT_EQ(section.noticeText(), QStringLiteral("Host offline — connect it in Settings → Hosts"));
    EXPECT_FALSE(section.noticeSpins());
    test::saveWidgetPictures(section, QStringLiteral("meet-section-offline"));

    auto server = std::make_shared<test::FakeRemoteHost>(QStringLiteral("lab"), dir.path());
    // The registry now has a connected host under the project's hostID, so the same click that
    // failed above registers a session and the notice is cleared. TearDown puts the "lab"
    // connection back to its default state.
    HostRegistry::shared().setConnection(QStringLiteral("lab"), HostConnectionState {HostConnectionState::Kind::connected}, server);
    QTest::mouseClick(section.lobby()->enterButton(), Qt::LeftButton);
    ASSERT_NE(MeetRooms::shared().session(project.id), nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return section.room() != nullptr; }));
    EXPECT_EQ(section.noticeText(), QString());
}

TEST_F(MeetSectionViewTest, RemovingTheProjectSavesItsRunningMeeting)
{
    ProjectStore store(dir.path() + QStringLiteral("/projects.json"));
    // The store's own project replaces the fixture's, so the later look-ups by project.id, the
    // notes folder and TearDown all use the id that removeProject() is given.
    project = store.addProject(project.path, QStringLiteral("Atlas"));
    // Has to come before the removal: this is how MeetRooms learns that a project of this store is
    // gone and its meeting must end.
    MeetRooms::shared().follow(store);
    MeetSectionView& section = show();
    section.enter({ true });
    const std::shared_ptr<MeetSession> session = MeetRooms::shared().session(project.id);
    ASSERT_NE(session, nullptr);
    session->setNotes(QStringLiteral("Ship Friday"));
    // No wait follows, so the meeting has to be unregistered and its notes written before
    // removeProject() returns.
    store.removeProject(project.id);
    EXPECT_EQ(MeetRooms::shared().session(project.id), nullptr);
    EXPECT_FALSE(MeetPresence::shared().isLive(project.id));
    EXPECT_TRUE(notesUnder(meetingsFolder()).contains(QStringLiteral("Ship Friday")));
}

TEST_F(MeetSectionViewTest, LeavingEveryMeetingSavesEach)
{
    MeetSectionView& section = show();
    section.enter({ true });
    MeetRooms::shared().session(project.id)->setNotes(QStringLiteral("Ship Friday"));
    // The section is still open here; the meeting is ended through the registry and not through
    // the view. As with a removal, the notes must be on disk when the call returns.
    MeetRooms::shared().leaveAll();
    EXPECT_TRUE(MeetRooms::shared().sessions().isEmpty());
    EXPECT_TRUE(notesUnder(meetingsFolder()).contains(QStringLiteral("Ship Friday")));
}

TEST_F(MeetSectionViewTest, WithMotionTheRoomComesAndGoesWithAFadeAndAScale)
{
    const bool effects = QApplication::isEffectEnabled(Qt::UI_General);
    QApplication::setEffectEnabled(Qt::UI_General, true);
    // The setting belongs to the whole application. The guard puts it back even when an ASSERT
    // returns early, which keeps motion from leaking into the tests that expect none.
    const auto restore = qScopeGuard([effects] { QApplication::setEffectEnabled(Qt::UI_General, effects); });
    MeetSectionView& section = show();
    section.enter({ true });
    ASSERT_NE(section.room(), nullptr);
    QVariantAnimation* coming = section.roomTransition();
    ASSERT_NE(coming, nullptr);
    auto* effect = dynamic_cast<MeetEntranceEffect*>(section.room()->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    // The event loop has not run since enter(), so the effect still holds its starting values:
    // fully transparent and slightly small.
    EXPECT_EQ(effect->opacity(), 0);
    EXPECT_DOUBLE_EQ(effect->scale(), 0.985);
    QSignalSpy inDone(coming, &QAbstractAnimation::finished);
    // The 15 seconds are an upper limit for a slow machine; the wait ends as soon as the animation
    // does. After it the effect must be off the room.
    ASSERT_TRUE(inDone.wait(15000));
    EXPECT_EQ(section.room()->graphicsEffect(), nullptr);

    // A QPointer turns null when the widget is deleted, so the test can ask about the old room
    // after the section has let go of it.
    QPointer<QWidget> room = section.room();
    section.leave(MeetRooms::shared().session(project.id));
    ASSERT_TRUE(test::waitUntil([&] { return section.lobby() != nullptr; }));
    QVariantAnimation* going = section.roomTransition();
    ASSERT_NE(going, nullptr);
    // The old room fades over the new lobby, out of the pointer's way, and goes at the end.
    ASSERT_FALSE(room.isNull());
    EXPECT_TRUE(room->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(room->isVisible());
    QSignalSpy outDone(going, &QAbstractAnimation::finished);
    ASSERT_TRUE(outDone.wait(15000));
    // It may be gone already, on the same turn of the loop.
    EXPECT_TRUE(room.isNull() || !room->isVisible());
    ASSERT_TRUE(test::waitUntil([&] { return room.isNull(); }));
}

TEST_F(MeetSectionViewTest, UnderReducedMotionTheRoomOnlyFadesBriefly)
{
    // The test depends on the environment starting with reduced motion, and stops here if that is
    // not so.
    ASSERT_TRUE(reduceMotion());
    MeetSectionView& section = show();
    section.enter({ true });
    ASSERT_NE(section.room(), nullptr);
    QVariantAnimation* coming = section.roomTransition();
    ASSERT_NE(coming, nullptr);
    // Reduced motion still has a transition, but a short linear one of 120 ms whose scale stays at
    // 1, where the full one begins at 0.985.
    EXPECT_EQ(coming->duration(), 120);
    EXPECT_EQ(coming->easingCurve().type(), QEasingCurve::Linear);
    auto* effect = dynamic_cast<MeetEntranceEffect*>(section.room()->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_DOUBLE_EQ(effect->scale(), 1) << "no scale, a fade alone";
    QSignalSpy inDone(coming, &QAbstractAnimation::finished);
    ASSERT_TRUE(inDone.wait(15000));
    EXPECT_EQ(section.room()->graphicsEffect(), nullptr);
    QPointer<QWidget> room = section.room();
    section.leave(MeetRooms::shared().session(project.id));
    // Here the lobby must exist as soon as leave() returns; the old room is given time to go.
    ASSERT_NE(section.lobby(), nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return room.isNull(); }));
}

TEST_F(MeetSectionViewTest, AWholeMeetingTalksTakesANoteAndIsSavedOnLeaving)
{
    test::GeminiLiveStandIn server;
    auto audio = std::make_shared<test::FakeVoiceAudio>();
    MeetSectionView& section = show(voiceAt(server.url(), audio), QSize(1200, 800));
    ASSERT_TRUE(section.lobbyState().hasGeminiKey());

    QTest::mouseClick(section.lobby()->enterButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return section.room() && section.room()->isVisible(); }));
    auto* room = static_cast<MeetRoomView*>(section.room());
    const std::shared_ptr<MeetSession> session = MeetRooms::shared().session(project.id);
    ASSERT_TRUE(server.waitFor("setup"));
    ASSERT_TRUE(test::waitUntil([&] { return session->phase().kind == MeetSession::Phase::Kind::live; }));
    EXPECT_TRUE(liveBadgeShown(*room));

    // The model asks for a note through a tool call. It arrives as a suggestion marked "Voice",
    // and the session's notes take it when the user clicks the add button.
    server.send({{"toolCall", {{"functionCalls", Json::array({{{"id", "call-1"}, {"name", "note_add"},
                                                      {"args", {{"text", "Release on Friday"}}}}})}}}});
    ASSERT_TRUE(test::waitUntil([&] { return !room->notes()->suggestionTexts().isEmpty(); }));
    EXPECT_EQ(room->notes()->suggestionTexts(), QStringList {QStringLiteral("Voice: “Release on Friday”")});
    QAbstractButton* add = room->findChild<QAbstractButton*>(QStringLiteral("meet-note-add"));
    ASSERT_NE(add, nullptr);
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_EQ(session->notes(), QStringLiteral("Release on Friday"));
    EXPECT_EQ(room->notes()->editor()->toPlainText(), QStringLiteral("Release on Friday"));

    bool saving = false;
    // The saving line is seen for a short time only, since the section swaps the room for the
    // lobby, so it is sampled inside the phase change. The room is the context object: once it is
    // deleted the handler is disconnected. isVisibleTo(room) asks about the line itself, whether
    // or not the room is on screen.
    QObject::connect(session.get(), &MeetSession::phaseChanged, room, [&] {
        if (session->phase().kind == MeetSession::Phase::Kind::ending)
            saving = room->saving()->isVisibleTo(room);
    });
    QTest::mouseClick(room->findChild<QAbstractButton*>(QStringLiteral("meet-leave")), Qt::LeftButton);
    EXPECT_TRUE(saving) << "\"Saving notes…\" while the meeting ends";
    ASSERT_TRUE(test::waitUntil([&] { return section.lobby() && section.lobbyState().recent().size() == 1; }));
    EXPECT_EQ(section.lobbyState().recent().front().title, QStringLiteral("Dec 16 meeting"));
    EXPECT_TRUE(section.lobby()->recentLines().join(QLatin1Char('\n')).contains(QStringLiteral("Dec 16 meeting")));
    const QString notes = notesUnder(meetingsFolder());
    const qsizetype heading = notes.indexOf(QStringLiteral("## Notes"));
    ASSERT_GE(heading, 0);
    // The search starts at the heading and gives -1 when it finds nothing, so a greater result
    // proves that the note stands below "## Notes" and not merely somewhere earlier in the file.
    EXPECT_GT(notes.indexOf(QStringLiteral("Release on Friday"), heading), heading);
}

TEST_F(MeetSectionViewTest, AVoiceServiceThatRefusesLeavesTheRoomNotConnectedUntilReconnectReachesIt)
{
    // A loopback port nothing listens on yet: the service refuses.
    quint16 port = 0;
    {
        // The system picks a free port, and the probe closes at the end of the block. The number
        // is kept so that a server can take the same port later.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    const QUrl endpoint(QStringLiteral("ws://127.0.0.1:%1/ws/google.ai.generativelanguage.v1beta.GenerativeService."
                                       "BidiGenerateContent")
                            .arg(port));
    auto audio = std::make_shared<test::FakeVoiceAudio>();
    MeetSectionView& section = show(voiceAt(endpoint, audio), QSize(1200, 800));
    ASSERT_TRUE(section.lobbyState().hasGeminiKey());
    QTest::mouseClick(section.lobby()->enterButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return section.room() && section.room()->isVisible(); }));
    auto* room = static_cast<MeetRoomView*>(section.room());
    const std::shared_ptr<MeetSession> session = MeetRooms::shared().session(project.id);
    auto* listening = room->findChild<QLabel*>(QStringLiteral("meet-stage-listening"));
    ASSERT_NE(listening, nullptr);
    // Waits for the link and not for the phase: a refused connection leaves the phase at
    // connecting, as checked below, and the link is what tells the failure.
    ASSERT_TRUE(test::waitUntil([&] { return session->voiceLink() == MeetSession::VoiceLink::notConnected; }));

    EXPECT_FALSE(liveBadgeShown(*room));
    EXPECT_EQ(room->linkLine()->text(), QStringLiteral("Not connected"));
    EXPECT_TRUE(room->linkLine()->isVisible());
    // The label holds two parts, the state on its first line and the session's own notice at the
    // end, so it is checked from both sides without fixing the notice's wording.
    EXPECT_TRUE(listening->text().startsWith(QStringLiteral("Not connected\n"))) << listening->text().toStdString();
    EXPECT_FALSE(session->voiceNotice().isEmpty());
    EXPECT_TRUE(listening->text().endsWith(session->voiceNotice()));
    EXPECT_FALSE(listening->text().contains(QStringLiteral("is listening")));
    ASSERT_TRUE(room->reconnectButton()->isVisible());
    EXPECT_EQ(session->phase().kind, MeetSession::Phase::Kind::connecting);
    // Kept to compare after the reconnect, which has to carry on the same meeting and not begin a
    // new one.
    const std::optional<QDateTime> started = session->startedAt();
    test::saveWidgetPictures(*room, QStringLiteral("meet-room-not-connected"));

    // The endpoint was fixed when the services were made, so the server has to come up on the
    // probed port for the button to reach it.
    test::GeminiLiveStandIn server(port);
    QTest::mouseClick(room->reconnectButton(), Qt::LeftButton);
    ASSERT_TRUE(server.waitFor("setup"));
    // The link becomes ready and the session live in separate steps, so each is waited for before
    // the widgets are read.
    ASSERT_TRUE(test::waitUntil([&] { return session->voiceLink() == MeetSession::VoiceLink::ready; }));
    ASSERT_TRUE(test::waitUntil([&] { return session->phase().kind == MeetSession::Phase::Kind::live; }));
    EXPECT_TRUE(liveBadgeShown(*room));
    EXPECT_FALSE(room->linkLine()->isVisible());
    EXPECT_FALSE(room->reconnectButton()->isVisible());
    EXPECT_EQ(listening->text(), QStringLiteral("Gemini Live is listening. Ask it to show you something."));
    EXPECT_EQ(session->startedAt(), started) << "the meeting's clock goes on";
    test::saveWidgetPictures(*room, QStringLiteral("meet-room-reconnected"));
}

} // namespace
} // namespace mirovanti
