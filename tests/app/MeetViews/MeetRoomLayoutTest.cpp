// The room as a whole: the stage, the tiles and the strip, the side column
// with the notes over the project's tasks, and the tasks the meeting added marked.
#include "app/Store/ProjectStore.h"
#include "app/Tasks/TaskStore.h"
#include "app/Views/Meet/MeetControlButton.h"
#include "app/Views/Meet/MeetNotesPanel.h"
#include "app/Views/Meet/MeetTaskMarks.h"
#include "app/Views/Meet/MeetTiles.h"
#include "app/Views/MeetRoom/MeetRoomView.h"
#include "app/Views/MeetRoom/MeetStageView.h"
#include "app/Views/SessionPane/PanelCard.h"
#include "app/Views/TaskPane/HarnessTasksPanel.h"
#include "app/Views/TaskViews/TaskListView.h"
#include "app/Widgets/SymbolButton.h"
#include "tests/app/Meet/MeetFixture.h"
#include "tests/support/WidgetPicture.h"

#include <QApplication>
#include <QLabel>
#include <QScopeGuard>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Fixture for a whole room over a meeting session that the base fixture makes. It adds a project
// store on disk, shows the room under reduced motion and lets a test replace one room with another
// at a different size while the session goes on.
class MeetRoomLayoutTest : public MeetFixture {
protected:
    void SetUp() override
    {
        // The base goes first, because the lines below use its dir and project.
        MeetFixture::SetUp();
        // The meeting's clock and the timer's: a meeting going for a while.
        now = QDateTime::currentDateTime().addSecs(-754);
        // The base's project is swapped for the record the store returns, so that project.id names
        // an entry in this store. The Pictures test relies on that when it adds a browser tab by
        // id.
        store = std::make_unique<ProjectStore>(dir.path() + QStringLiteral("/projects.json"));
        project = store->addProject(project.path, QStringLiteral("Atlas"));
    }
    void TearDown() override
    {
        // The room points at a session it does not own, so it has to go before the base is torn
        // down. The store goes last, after everything that may use its project.
        room.reset();
        MeetFixture::TearDown();
        store.reset();
    }

    // Builds and shows a room for the session, putting it in place of the one before. The old room
    // is destroyed by the assignment, so references and child pointers taken from an earlier call
    // dangle afterwards and must be fetched again. The last argument, true, asks for reduced
    // motion.
    MeetRoomView& show(MeetSession& session, QSize size = {1280, 800})
    {
        // The deleter does nothing: the room wants a shared pointer, but the session stays with
        // the fixture and must survive the room, as tests show several rooms over one session.
        room = std::make_unique<MeetRoomView>(std::shared_ptr<MeetSession>(&session, [](MeetSession*) {}),
            [this] { ++leaves; }, true);
        room->resize(size);
        room->show();
        // EXPECT rather than ASSERT, since a fatal assertion returns without a value and this
        // method returns a reference.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(room.get()));
        return *room;
    }
    // Looks by object name in the room shown last, so it follows a replacement; it gives null for
    // an unknown name and needs show() to have run.
    MeetControlButton* control(const char* name) { return room->findChild<MeetControlButton*>(QString::fromLatin1(name)); }

    std::unique_ptr<ProjectStore> store;
    std::unique_ptr<MeetRoomView> room;
    int leaves = 0;
};

TEST(MeetRoomSplit, TheNotesTakeTheirShareOfTheSideColumn)
{
    // With the task panel open, the 12 of the gap comes off first: 612 - 12 = 600, and the notes
    // get four ninths of that, 266.67. The third argument, the folded card's height, is 0 here as
    // no card is shown.
    EXPECT_NEAR(MeetRoomView::notesHeight(612, true, 0), 266.67, 0.005);
    // With the panel folded, the notes take all that the gap and the card leave: 612 - 12 - 84 =
    // 516.
    EXPECT_DOUBLE_EQ(MeetRoomView::notesHeight(612, false, 84), 612 - 12 - 84);
}

// Drives the split through real clicks and checks it against the figures of the pure calculation
// above.
TEST_F(MeetRoomLayoutTest, TheSideColumnWidensAndSplitsAsTheTaskPanelSays)
{
    MeetSession& session = make();
    started(session);
    // The room uses 24 of its height outside the side column, so a window of 636 leaves a column
    // of 612, the height used in the split test.
    MeetRoomView& shown = show(session, {1280, 612 + 24});
    EXPECT_EQ(shown.sideColumn()->width(), 380);
    ASSERT_NE(shown.tasksPanel(), nullptr);
    // Widget heights are whole pixels, hence the wide tolerance: 266.67 becomes 267. The tasks
    // then begin at 267 + 12 = 279 and take the remaining 333, ending at 612.
    EXPECT_NEAR(shown.notes()->height(), 266.67, 0.5);
    EXPECT_EQ(shown.tasksPanel()->y(), shown.notes()->height() + 12);
    EXPECT_EQ(shown.tasksPanel()->y() + shown.tasksPanel()->height(), 612);

    // The same button widens and narrows: the first click takes the column from 380 to 520, the
    // second takes it back.
    QTest::mouseClick(shown.tasksPanel()->wideButton(), Qt::LeftButton);
    EXPECT_TRUE(shown.tasksWide());
    EXPECT_EQ(shown.sideColumn()->width(), 520) << "at once under reduced motion";
    EXPECT_NE(shown.widthAnimation().state(), QAbstractAnimation::Running);
    QTest::mouseClick(shown.tasksPanel()->wideButton(), Qt::LeftButton);
    EXPECT_EQ(shown.sideColumn()->width(), 380);

    QTest::mouseClick(shown.tasksPanel()->foldButton(), Qt::LeftButton);
    // The card may not exist until the panel is folded, so the pointer is tested before its
    // visibility, and the wait gives the event loop time to bring it up.
    ASSERT_TRUE(waitUntil([&] { return shown.tasksCard() && shown.tasksCard()->isVisible(); }));
    EXPECT_FALSE(shown.tasksPanel()->isVisible());
    // The card's real height is used here in place of a fixed number, so the notes must fill
    // exactly what is left above it.
    EXPECT_EQ(shown.notes()->height(), 612 - 12 - shown.tasksCard()->height());
    saveWidgetPictures(shown, QStringLiteral("meet-room-tasks-folded"));
    // Aims at the middle of the card's square, half a side in from the margin on both axes.
    // Without a point QTest would click the centre of the whole widget.
    QTest::mouseClick(shown.tasksCard(), Qt::LeftButton, {},
        QPoint(PanelCard::margin + PanelCard::side / 2, PanelCard::margin + PanelCard::side / 2));
    ASSERT_TRUE(waitUntil([&] { return shown.tasksPanel()->isVisible(); }));
    EXPECT_NEAR(shown.notes()->height(), 266.67, 0.5);
}

// Makes its room by hand, because show() asks for reduced motion and the animation would then not
// run.
TEST_F(MeetRoomLayoutTest, WithMotionTheSideColumnWidensOverAFifthOfASecond)
{
    // The effects flag belongs to the whole application. The guard puts the old value back even
    // when an ASSERT leaves the test early, so later tests see the setting they started with.
    const bool effects = QApplication::isEffectEnabled(Qt::UI_General);
    QApplication::setEffectEnabled(Qt::UI_General, true);
    const auto restore = qScopeGuard([effects] { QApplication::setEffectEnabled(Qt::UI_General, effects); });
    MeetSession& session = make();
    room = std::make_unique<MeetRoomView>(std::shared_ptr<MeetSession>(&session, [](MeetSession*) {}), [] {}, false);
    room->resize(1280, 800);
    room->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(room.get()));
    room->setTasksWide(true);
    // Checked straight after the call, before the event loop can advance the animation; the width
    // itself reaches 520 only later, so that is waited for.
    EXPECT_EQ(room->widthAnimation().state(), QAbstractAnimation::Running);
    EXPECT_EQ(room->widthAnimation().duration(), 220);
    ASSERT_TRUE(waitUntil([&] { return room->sideColumn()->width() == 520; }));
}

TEST_F(MeetRoomLayoutTest, TasksAddedDuringTheMeetingAreMarkedAndTheOthersAreNot)
{
    TaskStore& board = answeredStore(project);
    // Put on the board before the session exists, so it is the task that must stay unmarked.
    const QString before = *board.addTaskAnywhere(QStringLiteral("Existing work"));
    MeetSession& session = make();
    started(session);
    MeetRoomView& shown = show(session);
    answerOf(session.addTask(QStringLiteral("Ship the beta"), std::nullopt));
    // Editing an older task through the session must not count as adding it: the list of added ids
    // still holds one entry after this.
    answerOf(session.updateTask(before, QStringLiteral("in_progress"), QStringLiteral("Existing work, edited"), std::nullopt));
    // Fatal, because front() on an empty list is undefined.
    ASSERT_EQ(session.addedTaskIDs().size(), 1);
    const QString added = session.addedTaskIDs().front();
    TaskListView* list = shown.tasksPanel()->listView();
    ASSERT_NE(list, nullptr);
    // The list makes its row some time after the task is added, so the row is tested for null on
    // each poll before its mark is read.
    ASSERT_TRUE(waitUntil([&] { return list->row(added) && list->row(added)->shown().meetHighlighted; }));
    EXPECT_EQ(list->row(added)->shown().meetLabel, QStringLiteral("Gemini Live"));
    EXPECT_FALSE(list->row(before)->shown().meetHighlighted);
    EXPECT_DOUBLE_EQ(list->row(added)->meetFill().opacity(), 0.049) << "the room's reduced motion";
}

TEST_F(MeetRoomLayoutTest, InterruptCutsTheVoiceAndTheTilesFollowTheMeeting)
{
    // The fake voice counts interrupts and lets the test report readiness and speech by hand.
    // Results are read right after each click or call, without waiting, so these updates have to
    // stay synchronous.
    MeetSession& session = make();
    FakeVoice& voice = started(session);
    MeetRoomView& shown = show(session);
    QTest::mouseClick(control("meet-room-interrupt"), Qt::LeftButton);
    EXPECT_EQ(voice.interrupts, 1);
    QTest::mouseClick(control("meet-room-mic"), Qt::LeftButton);
    EXPECT_EQ(shown.youTile()->accessibleName(), QStringLiteral("You, muted"));
    // One button both shares and stops: its name tells what the next click does, while its
    // description tells the present state.
    QTest::mouseClick(control("meet-room-share"), Qt::LeftButton);
    EXPECT_TRUE(session.browserShared());
    EXPECT_EQ(control("meet-room-share")->accessibleName(), QStringLiteral("Stop sharing browser"));
    EXPECT_EQ(control("meet-room-share")->accessibleDescription(), QStringLiteral("Shared"));
    EXPECT_EQ(control("meet-room-share")->symbol(), QStringLiteral("rectangle.on.rectangle.slash"));
    EXPECT_NE(shown.stage()->surface(), nullptr);
    QTest::mouseClick(control("meet-room-share"), Qt::LeftButton);
    EXPECT_FALSE(session.browserShared());
    EXPECT_EQ(control("meet-room-share")->accessibleDescription(), QStringLiteral("Not shared"));
    voice.setSpeaking(true);
    EXPECT_EQ(shown.agentTile()->accessibleDescription(), QStringLiteral("speaking"));
    EXPECT_EQ(shown.agentTile()->size(), QSize(200, 112));
    session.leave();
    EXPECT_FALSE(control("meet-room-interrupt")->isEnabled());
    // A disabled button takes no click, so the count, 1 since the first interrupt, cannot grow
    // once the meeting is left.
    QTest::mouseClick(control("meet-room-interrupt"), Qt::LeftButton);
    EXPECT_LE(voice.interrupts, 1);
}

// Fills the meeting with tasks, notes, two suggestions, a shared browser and a pointer mark, then
// draws the same state at two sizes.
TEST_F(MeetRoomLayoutTest, Pictures)
{
    TaskStore& board = answeredStore(project);
    board.addTaskAnywhere(QStringLiteral("Review the release checklist"));
    board.addTaskAnywhere(QStringLiteral("Update the onboarding copy"));
    store->addBrowserTab(project.id, QStringLiteral("about:blank"), true);
    MeetSession& session = make();
    FakeVoice& voice = started(session);
    answerOf(session.addTask(QStringLiteral("Ship the beta on Friday"), std::nullopt));
    session.setNotes(QStringLiteral("Decided: ship on Friday.\nDana writes the release notes."));
    session.proposeNote(QStringLiteral("Ask Dana about the release notes"), QStringLiteral("voice"));
    session.proposeNote(QStringLiteral("Move the demo to Monday"), QStringLiteral("voice"));
    session.shareBrowser();
    // The mark carries the project's id, and its text becomes the end of the sentence in the
    // stage's chip, checked in the loop below.
    BrowserPointer::Mark mark;
    mark.projectID = project.id;
    mark.text = QStringLiteral("the Sign in button");
    BrowserPointer::shared().set(mark);
    voice.setReady(true);
    voice.setSpeaking(true);
    voice.setAgentText(QStringLiteral("This is the sign-in page; the button on the right opens the new flow."));
    // Each pass replaces the room but keeps the session, so both sizes show one and the same
    // meeting.
    for (const auto& [size, name] : {std::pair {QSize(1200, 800), "meet-room-default"},
             std::pair {QSize(860, 520), "meet-room-smallest"}}) {
        MeetRoomView& shown = show(session, size);
        ASSERT_NE(shown.stage()->surface(), nullptr);
        EXPECT_EQ(shown.size(), size);
        // True at 1200 wide and false at 860, so one expression covers both passes.
        EXPECT_EQ(shown.agentTile()->isVisible(), size.width() >= 1200) << "the tiles give way to the strip";
        EXPECT_EQ(shown.stage()->pointerChipText(), QStringLiteral("Gemini Live is pointing at the Sign in button"));
        saveWidgetPictures(shown, QString::fromLatin1(name));
    }
}

// Follows the link from connecting to ended and back to ready, checking that the line, stage,
// badge, button and count agree at each step.
TEST_F(MeetRoomLayoutTest, UntilTheVoiceIsReadyTheRoomSaysSoAndAnEndedOneOffersReconnect)
{
    MeetSession& session = make();
    FakeVoice& voice = started(session);
    MeetRoomView& shown = show(session);
    auto* listening = shown.findChild<QLabel*>(QStringLiteral("meet-stage-listening"));
    ASSERT_NE(listening, nullptr);
    // The badge is found by its accessible name among visible widgets, so a badge that exists but
    // is hidden counts as not shown.
    const auto badgeShown = [&] {
        const QList<QWidget*> parts = shown.findChildren<QWidget*>();
        return std::any_of(parts.cbegin(), parts.cend(), [](QWidget* part) {
            return part->accessibleName() == QStringLiteral("Live") && part->isVisible();
        });
    };
    // What the room should show in one state of the link. An empty link stands for a hidden line;
    // count is the text of some visible label.
    struct Seen {
        const char* link;
        const char* stage;
        bool live;
        bool reconnect;
        const char* count;
    };
    // Captures shown and listening by reference, so it may be used only until show() replaces the
    // room further down.
    const auto expect = [&](const Seen& seen) {
        EXPECT_EQ(shown.linkLine()->isVisible() ? shown.linkLine()->text() : QString(), QString::fromUtf8(seen.link));
        EXPECT_EQ(listening->text(), QString::fromUtf8(seen.stage));
        EXPECT_EQ(badgeShown(), seen.live) << seen.stage;
        EXPECT_EQ(shown.reconnectButton()->isVisible(), seen.reconnect) << seen.stage;
        const QStringList texts = [&] {
            QStringList all;
            for (const QLabel* label : shown.findChildren<QLabel*>())
                if (label->isVisible())
                    all << label->text();
            return all;
        }();
        EXPECT_TRUE(texts.contains(QString::fromUtf8(seen.count))) << seen.count;
    };
    // The voice has been started but has not reported ready, so the agent is not yet counted and
    // only one is in the call.
    expect({ "Connecting…", "Connecting…", false, false, "1 in the call" });
    saveWidgetPictures(shown, QStringLiteral("meet-room-connecting"));

    // The reason given to stop() ends up on the second line of the stage, under the state itself.
    voice.stop(QStringLiteral("Voice connection ended."));
    expect({ "Not connected", "Not connected\nVoice connection ended.", false, true, "1 in the call" });
    for (const auto& [size, name] : {std::pair {QSize(1200, 800), "meet-room-not-connected-default"},
             std::pair {QSize(860, 520), "meet-room-not-connected-smallest"}}) {
        show(session, size);
        saveWidgetPictures(*room, QString::fromLatin1(name));
    }
    // The loop destroyed the first room, so the room and its label are fetched afresh; shown is
    // dead from here on.
    MeetRoomView& again = *room;
    listening = again.findChild<QLabel*>(QStringLiteral("meet-stage-listening"));

    QTest::mouseClick(again.reconnectButton(), Qt::LeftButton);
    EXPECT_EQ(again.linkLine()->text(), QStringLiteral("Connecting…"));
    // The fixture's start was the first and Reconnect makes the second. Starting alone is not
    // enough to be live: the line still says Connecting until the voice reports ready.
    ASSERT_TRUE(waitUntil([&] { return voice.starts == 2; }));
    EXPECT_EQ(again.linkLine()->text(), QStringLiteral("Connecting…"));
    voice.setReady(true);
    EXPECT_FALSE(again.linkLine()->isVisible());
    EXPECT_FALSE(again.reconnectButton()->isVisible());
    EXPECT_EQ(listening->text(), QStringLiteral("Gemini Live is listening. Ask it to show you something."));
}

// Covers attempts that fail so fast that the room could seem not to react: each must pass through
// Connecting and leave a visible trace of its own.
TEST_F(MeetRoomLayoutTest, AVoiceThatFailsAtOnceKeepsTheTimerStillAndReconnectPassesThroughConnecting)
{
    MeetSession& session = make();
    FakeVoice& voice = started(session);
    // Set after the first start, so it applies to the later ones: each Reconnect fails with this
    // text until it is cleared. The first link is ended by hand with the same text.
    voice.failsAtStart = QStringLiteral(
        "Voice connection ended. Check microphone access, network and Gemini API key, then try Talk again.");
    voice.stop(voice.failsAtStart);
    MeetRoomView& shown = show(session, {1200, 800});
    int keys = 0;
    shown.changeKey = [&] { ++keys; };
    EXPECT_EQ(shown.linkLine()->text(), QStringLiteral("Not connected"));
    // The room's own way back is named, never the chat's Talk button.
    EXPECT_EQ(session.voiceNotice(), QStringLiteral("Voice connection ended. Check microphone access, network and "
                                                    "Gemini API key, then press Reconnect."));
    EXPECT_EQ(shown.timer()->text(), QStringLiteral("--:--"));

    QStringList lines;
    // Notes the line at each change of the link, which catches a Connecting too brief for polling.
    // The label is the context object, so the connection ends with this room, before the captured
    // shown can dangle.
    QObject::connect(&session, &MeetSession::voiceLinkChanged, shown.linkLine(),
        [&] { lines << (shown.linkLine()->isVisible() ? shown.linkLine()->text() : QStringLiteral("live")); });
    // The stage, where the room says what became of the link, once its layout has followed the last change.
    const auto stage = [&] {
        // Delivers pending layout requests now, so the picture shows the stage with its new text
        // laid out and two pictures can be compared fairly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        return shown.stage()->grab().toImage();
    };
    const QImage before = stage();
    QTest::mouseClick(shown.reconnectButton(), Qt::LeftButton);
    // The start count rises before the failure is known, so the link's state is awaited as well.
    ASSERT_TRUE(waitUntil([&] { return voice.starts == 2 && session.voiceLink() == MeetSession::VoiceLink::notConnected; }));
    EXPECT_EQ(lines, (QStringList {QStringLiteral("Connecting…"), QStringLiteral("Not connected")}));
    EXPECT_EQ(shown.timer()->text(), QStringLiteral("--:--")) << "nothing was connected";
    EXPECT_FALSE(shown.timer()->isVisible());
    // The attempt that failed at once is seen: when, and that it failed.
    const QString voiceText = QStringLiteral("Voice connection ended. Check microphone access, network and "
                                             "Gemini API key, then press Reconnect.");
    // Reads the fixture's clock when called, not when defined, so after the clock moves on it
    // gives the newer time. The session must use the same clock for the texts to match to the
    // second.
    const auto failedAt = [&] {
        return QStringLiteral("Reconnect failed at ") + now.time().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(". ");
    };
    EXPECT_EQ(session.voiceNotice(), failedAt() + voiceText);
    const QImage afterFirst = stage();
    EXPECT_NE(afterFirst, before) << "the stage looks as it did before Reconnect";
    // Another failed attempt later says its own time.
    now = now.addSecs(7);
    QTest::mouseClick(shown.reconnectButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return voice.starts == 3 && session.voiceLink() == MeetSession::VoiceLink::notConnected; }));
    EXPECT_EQ(session.voiceNotice(), failedAt() + voiceText);
    EXPECT_NE(stage(), afterFirst);
    saveWidgetPictures(shown, QStringLiteral("meet-room-failed-at-once"));
    show(session, {860, 520});
    saveWidgetPictures(*room, QStringLiteral("meet-room-failed-at-once-smallest"));
    MeetRoomView& small = *room;
    // The callback belongs to a room, so the new one needs its own; the counter is shared and
    // still 0.
    small.changeKey = [&] { ++keys; };

    ASSERT_TRUE(small.stage()->changeKeyLink()->isVisible());
    EXPECT_EQ(small.stage()->changeKeyLink()->accessibleName(), QStringLiteral("Change Gemini API key"));
    QTest::mouseClick(small.stage()->changeKeyLink(), Qt::LeftButton, {}, small.stage()->changeKeyLink()->rect().center());
    EXPECT_EQ(keys, 1);

    // A link that comes up starts the call's time.
    voice.failsAtStart.clear();
    QTest::mouseClick(small.reconnectButton(), Qt::LeftButton);
    // The fourth start: the first one, two failed attempts and this one, which no longer fails.
    ASSERT_TRUE(waitUntil([&] { return voice.starts == 4; }));
    voice.setReady(true);
    EXPECT_FALSE(session.voiceNotice().startsWith(QStringLiteral("Reconnect failed"))) << "the link came up";
    EXPECT_FALSE(small.stage()->changeKeyLink()->isVisible());
    EXPECT_TRUE(small.timer()->isVisible());
    EXPECT_NE(small.timer()->text(), QStringLiteral("--:--"));
}

} // namespace
