// The thread view: what an empty conversation shows, the notice about
// refused commands, the composer bar over the transcript and what the view
// does each time it comes on screen.

#include "tests/app/SessionPane/SessionPaneFixture.h"
#include "app/Harness/Workspaces/HarnessStage.h"
#include "core/Session/SessionCore.h"
#include "app/Widgets/ResizeHandle.h"
#include "app/Views/Transcript/UserQuestionCard.h"
#include "app/Harness/Chat/HarnessChatSend.h"
#include "app/Harness/Chat/LiveVoiceChat.h"
#include "tests/support/FakeVoiceAudio.h"
#include "tests/support/GeminiLiveStandIn.h"
#include "tests/support/WidgetPicture.h"
#include "app/Trajectory/TrajectoryStore.h"
#include "app/Views/Trajectory/TrajectoryTabView.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>

using namespace mirovanti;
using namespace mirovanti::test;
using Kind = HarnessItem::Kind;

namespace {

class ThreadView : public SessionPaneFixture {
protected:
    // Collects the non-empty label texts below a widget. Visibility is judged relative to that
    // widget, so a label hidden inside it is left out even though findChildren returns it, while
    // the state of the windows around it plays no part.
    QStringList texts(QWidget* widget)
    {
        QStringList shown;
        for (QLabel* label : widget->findChildren<QLabel*>())
            if (label->isVisibleTo(widget) && !label->text().isEmpty())
                shown << label->text();
        return shown;
    }
};

} // namespace

// The number chooses between "command" and "commands", and the mode appears under its display
// name: acceptEdits reads "Workspace Write", default_ reads "Ask First" and plan reads "Plan
// Only".
TEST(ThreadViewNotice, TheNoticeCountsTheRefusalsAndNamesTheMode)
{
    EXPECT_EQ(HarnessThreadView::permissionNoticeText(1, HarnessPermission::acceptEdits),
              "1 command blocked by Workspace Write. A running session can't be asked.");
    EXPECT_EQ(HarnessThreadView::permissionNoticeText(3, HarnessPermission::default_),
              "3 commands blocked by Ask First. A running session can't be asked.");
    EXPECT_EQ(HarnessThreadView::permissionNoticeText(2, HarnessPermission::plan),
              "2 commands blocked by Plan Only. A running session can't be asked.");
}

TEST_F(ThreadView, AnEmptyConversationInvitesAWordAndShowsItsStartupError)
{
    HarnessPaneView& view = pane();
    HarnessThreadView& thread = *view.threadView();
    EXPECT_TRUE(thread.emptyChat()->isVisible());
    // There is no transcript widget at all until there is something to show, so callers have to
    // check chatView() for null before using it.
    EXPECT_FALSE(thread.chatView());
    const QStringList shown = texts(thread.emptyChat());
    EXPECT_TRUE(shown.contains("Ask the agent to do something in Atlas"));
    EXPECT_TRUE(shown.contains("It works in " + projectPath() + " with the permissions set below."));
    EXPECT_FALSE(thread.startupErrorLabel()->isVisible());

    current().setStartupError(QStringLiteral("claude: command not found"));
    EXPECT_TRUE(thread.startupErrorLabel()->isVisible());
    EXPECT_EQ(thread.startupErrorLabel()->text(), "claude: command not found");
    // The red is resolved against the thread's own palette, so the comparison holds whichever
    // appearance the test runs under.
    EXPECT_EQ(thread.startupErrorLabel()->palette().color(QPalette::WindowText),
              systemColor(TintColor::red, thread.palette()));

    // The first row brings the transcript.
    current().appendItem(HarnessItem("u1", Kind::user, "hello"));
    ASSERT_TRUE(thread.chatView());
    EXPECT_TRUE(thread.chatView()->isVisible());
    EXPECT_FALSE(thread.emptyChat()->isVisible());
}

TEST_F(ThreadView, AnEmptyConversationThatWasTalkedToShowsItsTranscript)
{
    GeminiLiveStandIn server;
    // The connection is shared and reached by reference, so it is copied here and put back in the
    // last step. Otherwise later tests in the process would talk to this test's server.
    const LiveVoiceChat::Connection saved = LiveVoiceChat::connection();
    LiveVoiceChat::connection() = {[] { return std::optional<QString>(QStringLiteral("AIza-thread-key")); },
                                   [] { return std::make_shared<FakeVoiceAudio>(); }, server.url()};
    HarnessPaneView& view = pane();
    HarnessThreadView& thread = *view.threadView();
    LiveVoiceSession& voice = LiveVoiceChat::voice(current());
    voice.start();
    ASSERT_TRUE(waitUntil([&] { return voice.ready(); }));
    // A voice session that is ready but has said nothing does not count as talk, so the invitation
    // stays.
    EXPECT_TRUE(thread.emptyChat()->isVisible());

    server.send({{"serverContent", {{"outputTranscription", {{"text", "Hello"}}}}}});
    ASSERT_TRUE(waitUntil([&] { return thread.chatView() && thread.chatView()->isVisible(); }));
    // The conversation still has no rows. The transcript is shown because of the spoken text
    // alone, which is a second way out of the empty state besides the first row.
    EXPECT_TRUE(current().items().empty());
    EXPECT_FALSE(thread.emptyChat()->isVisible());
    voice.stop(QString());
    LiveVoiceChat::connection() = saved;
}

// Every conversation runs with full access, so refused commands never bring
// the notice up, not even after another mode was asked for.
TEST_F(ThreadView, RefusalsUnderFullAccessShowNoNotice)
{
    HarnessPaneView& view = pane();
    HarnessSession& session = current();
    HarnessThreadView& thread = *view.threadView();
    EXPECT_FALSE(thread.permissionNotice()->isVisible());
    session.setRefusedByPermissions(3);
    EXPECT_FALSE(thread.permissionNotice()->isVisible()) << "full access is never blocked";
    session.setPermission(HarnessPermission::default_);
    // Asking for default_ reads back as bypassPermissions. With three refusals recorded the mode
    // is thus the one thing that keeps the notice hidden.
    EXPECT_EQ(session.permission(), HarnessPermission::bypassPermissions);
    EXPECT_FALSE(thread.permissionNotice()->isVisible());
}

TEST_F(ThreadView, TheBarFloatsOverTheTranscriptWhichKeepsRoomForIt)
{
    HarnessSession& session = current();
    // The row goes in before the pane is built, so there is a transcript whose geometry can be
    // compared below.
    session.appendItem(HarnessItem("u1", Kind::user, "hello"));
    HarnessPaneView& view = pane({2000, 800});
    HarnessThreadView& thread = *view.threadView();
    settle(view);
    const QRect bar = thread.bar()->geometry();
    EXPECT_EQ(bar.width(), 700) << "at most 700 points wide";
    // QRect::right() is left plus width minus 1, hence the extra 1. One point of difference is
    // allowed for an odd remainder: in a thread 1001 wide, a bar of 700 at 150 leaves 151 on the
    // right.
    EXPECT_LE(std::abs(bar.left() - (thread.width() - 1 - bar.right())), 1) << "centred";
    // QRect::bottom() is the last row inside the bar, so bottom() + 1 is the first row below it,
    // which leaves a gap of 10 under the bar.
    EXPECT_EQ(bar.bottom() + 1, thread.height() - 10);
    EXPECT_EQ(thread.barHeight(), bar.height() + 10);
    // The transcript is as large as the thread and runs underneath the bar. The room it must keep
    // free at its end is barHeight(), the bar's height plus the gap of 10.
    EXPECT_EQ(thread.chatView()->geometry(), thread.rect());

    // A narrow thread leaves 20 points on each side.
    resizePane(view, 1000);
    settle(view);
    // The margins win once the thread is narrower than 740, which is the bar's 700 plus 20 on each
    // side.
    EXPECT_EQ(thread.bar()->width(), thread.width() - 40);
    EXPECT_EQ(thread.bar()->geometry().bottom() + 1, thread.height() - 10);
}

TEST_F(ThreadView, ComingOnScreenClearsTheUnseenReplyAndTiesTheOptionsToTheProject)
{
    HarnessSession& session = current();
    // The unseen reply and the output handler are set before the pane exists, so whatever clears
    // them must be the view coming on screen.
    session.setHasUnseenReply(true);
    session.setOnOutput([](const QString&) {});
    HarnessPaneView& view = pane();
    EXPECT_FALSE(session.hasUnseenReply());
    EXPECT_FALSE(session.onOutput());
    // The view installs this callback on the session. Changing the model then goes through it into
    // the project's record in the store, which is what the last check reads.
    ASSERT_TRUE(session.onOptionsChanged);
    session.setModel(HarnessModel::sonnet);
    EXPECT_EQ(store.project(projectID)->agentModel, HarnessModel::sonnet);
    Q_UNUSED(view);
}

TEST_F(ThreadView, SendingFromTheBoxShowsTheChatAndAStrandedRemoteConversationSaysWhy)
{
    HarnessSession& session = current();
    HarnessPaneTabSetting::shared().setValue(HarnessPaneTab::trajectory);
    // An idle conversation of a project that now lives on a server cannot resume here.
    Project remote = project;
    remote.hostID = QStringLiteral("build-box");
    // The store and the copy passed to send() both have to name the host, so that the project is
    // remote wherever it is looked up.
    store.setProjects({remote});
    session.setClaudeSessionID(QStringLiteral("4c1e2a9b-0000-4000-8000-000000000001"));
    HarnessChatSend::send(QStringLiteral("go on"), session, remote);
    // This has to be an ASSERT, because back() on an empty list is undefined.
    ASSERT_FALSE(session.items().empty());
    EXPECT_EQ(session.items().back().kind(), Kind::note);
    EXPECT_EQ(session.items().back().text(), HarnessSession::RemoteOnlyError().message());
    // The tab turns to the chat even though the message could not be sent, so the note with the
    // reason is in view.
    EXPECT_EQ(HarnessPaneTabSetting::shared().value(), HarnessPaneTab::chat);
}

TEST_F(ThreadView, AnIdleConversationWithAClaudeSessionResumesIt)
{
    HarnessSession& session = make();
    session.setClaudeSessionID(QStringLiteral("4c1e2a9b-0000-4000-8000-000000000002"));
    scenario(slowClaudeScenario(0));
    HarnessChatSend::send(QStringLiteral("carry on"), session, project);
    ASSERT_FALSE(session.queue().turns().empty());
    // The queued turn carries the session's Claude id in its resume field, which is how the run
    // continues the old session instead of starting another.
    EXPECT_EQ(session.queue().turns().back().resume, QString("4c1e2a9b-0000-4000-8000-000000000002"));
}

// The width is the stored one or available minus 381, whichever is smaller, and there is no stage
// when that falls below 340. With 1000 stored and 1200 available it is 819; with 720 available
// only 339 would be left, so the result is empty.
TEST(ThreadViewStage, TheStageTakesTheRoomTheContentLeavesUpToItsStoredWidth)
{
    struct Case {
        double stored;
        int available;
        std::optional<int> width;
    };
    const Case cases[] = {
        {520, 721, 340},  // the content keeps 380 and the handle's line 1
        {520, 720, std::nullopt},
        {1000, 1200, 819},
        {520, 2000, 520},
        {340, 721, 340},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HarnessThreadView::stageWidth(c.stored, c.available), c.width)
            << c.stored << " stored, " << c.available << " available";
}

TEST_F(ThreadView, ABrowserStageStandsBesideTheChatWhileThereIsRoomAndItsHandleResizesIt)
{
    HarnessStage& stage = HarnessStage::stage(project);
    // The stored width is deliberately more than a view of 1200 can give, so the steps below show
    // the stored and the displayed width apart.
    HarnessThreadView::setStoredStageWidth(1000);
    // The view is built without a pane around it, so that its width can be set to the exact point.
    HarnessThreadView thread(store, project, current(), nullptr);
    thread.resize(1200, 700);
    thread.show();
    QApplication::processEvents();
    EXPECT_FALSE(thread.stageView()->isVisible()) << "no stage while it shows nothing";
    EXPECT_EQ(thread.contentWidth(), 1200);

    // The stage slides in and out: each step waits for the slide's end, which
    // a busy machine may deliver late.
    stage.setKind(HarnessStage::Kind::browser);
    ASSERT_TRUE(waitUntil([&] { return thread.stageView()->isVisible() && thread.contentWidth() == 380; }));
    // The columns add up to the view's width: the content takes 0 to 379, the handle's line is at
    // 380 and the stage starts at 381, so 380 + 1 + 819 = 1200.
    EXPECT_EQ(thread.stageView()->geometry(), QRect(381, 0, 819, 700));
    EXPECT_EQ(thread.contentWidth(), 380);
    // The bar's margins of 20 are taken from the content column, not the whole view: 380 - 40 =
    // 340.
    EXPECT_EQ(thread.bar()->width(), 340) << "the bar keeps to the content column";
    EXPECT_EQ(thread.emptyChat()->width(), 380);
    EXPECT_EQ(HarnessThreadView::storedStageWidth(), 1000) << "the stored width is left alone";

    // The handle's line sits between the content and the stage; dragging it
    // far either way stops at the stage's limits.
    const auto drag = [&](double dx) {
        // Sends the handle a whole press, move and release. The local and the global position
        // shift by the same dx, so the drag has the same length by either. A move has no button of
        // its own but reports the left one as held, as Qt does for real drags.
        ResizeHandle* handle = thread.stageHandle();
        const QPointF at(5, 100);
        const QPointF globalAt = handle->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, globalAt, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &press);
        QMouseEvent move(QEvent::MouseMove, at + QPointF(dx, 0), globalAt + QPointF(dx, 0), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, at + QPointF(dx, 0), globalAt + QPointF(dx, 0), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &release);
    };
    // The strip that takes the mouse is wider than the line it stands for, so its middle is
    // compared, not its left edge.
    EXPECT_EQ(thread.stageHandle()->x() + ResizeHandle::stripWidth / 2, 380) << "the line in the 1-point gap";
    // Dragging right narrows the stage, which stands on the right. It stops at 340, the least
    // width a stage may have.
    drag(2000);
    EXPECT_EQ(HarnessThreadView::storedStageWidth(), 340);
    EXPECT_EQ(thread.stageView()->width(), 340);
    EXPECT_EQ(thread.contentWidth(), 1200 - 341);
    // Dragging left stops at a stored width of 1100, but the view still has room for only 819. The
    // stored wish and the width on screen are limited separately.
    drag(-2000);
    EXPECT_EQ(HarnessThreadView::storedStageWidth(), 1100);
    EXPECT_EQ(thread.stageView()->width(), 819) << "shown no wider than the room";

    // Too narrow for the stage: it leaves and the content takes the whole width.
    thread.resize(720, 700);
    // At 720 only 720 - 381 = 339 is left for the stage, one point under its least width.
    EXPECT_TRUE(waitUntil([&] { return !thread.stageView()->isVisible() && thread.contentWidth() == 720; }));
    EXPECT_FALSE(thread.stageView()->isVisible());
    EXPECT_EQ(thread.contentWidth(), 720);
    // One more point brings the stage back at exactly 340. The content keeps 380, although the
    // stored width is still 1100.
    thread.resize(721, 700);
    EXPECT_TRUE(waitUntil([&] { return thread.stageView()->isVisible() && thread.contentWidth() == 721 - 341; }));
    EXPECT_EQ(thread.stageView()->width(), 340);

    // There is still room at 721, so this time the stage leaves because it has nothing to show.
    stage.setKind(HarnessStage::Kind::none);
    EXPECT_TRUE(waitUntil([&] { return !thread.stageView()->isVisible() && thread.contentWidth() == 721; }));
    EXPECT_FALSE(thread.stageView()->isVisible());
    EXPECT_EQ(thread.contentWidth(), 721);
}

TEST_F(ThreadView, TheProjectsTrajectoryFollowsTheClaudeSessionOfTheConversationInView)
{
    const QString folder = home() + "/.claude/projects/" + ClaudeSessionIndex::slug(projectPath());
    QDir().mkpath(folder);
    // Writes a one-line transcript that looks age seconds old. The flush comes before the time is
    // set, because bytes written afterwards would move the modification time back to now.
    const auto transcript = [&](const QString& id, int age) {
        QFile file(folder + "/" + id + ".jsonl");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral(R"({"type":"user","cwd":"%1","message":{"content":"Hi"}})").arg(projectPath()).toUtf8()
                   + "\n");
        file.flush();
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-age), QFileDevice::FileModificationTime));
    };
    transcript("older-session", 600);
    transcript("newest-session", 10);
    TrajectoryStore& trajectory = TrajectoryStore::store(projectID, projectPath());
    // With no conversation followed yet, the store selects the most recently modified transcript,
    // 10 seconds old against 600.
    ASSERT_TRUE(waitUntil([&] { return trajectory.selectedSessionID() == QString("newest-session"); }));

    HarnessPaneView& view = pane();
    HarnessSession& first = current();
    // Choosing the older transcript shows that following a conversation overrides the preference
    // for the newest one.
    first.setClaudeSessionID(QStringLiteral("older-session"));
    EXPECT_TRUE(waitUntil([&] { return trajectory.selectedSessionID() == QString("older-session"); }));

    // A session not listed yet is waited for; a conversation without one gives the wait up.
    HarnessSession& second = view.navigation(current()).newSession();
    ASSERT_EQ(view.threadView()->session(), &second);
    second.setClaudeSessionID(QStringLiteral("not-written-yet"));
    // No transcript with this id has been written, so the store keeps the id as pending instead of
    // selecting it.
    EXPECT_EQ(trajectory.pendingFollow(), QString("not-written-yet"));
    HarnessSession& third = view.navigation(current()).newSession();
    ASSERT_EQ(view.threadView()->session(), &third);
    EXPECT_FALSE(trajectory.pendingFollow());
    EXPECT_EQ(trajectory.selectedSessionID(), QString("older-session")) << "a listed selection stays";

    // Selecting a conversation follows its session.
    view.navigation(current()).select(second.id);
    EXPECT_EQ(trajectory.pendingFollow(), QString("not-written-yet"));
    // Puts the third conversation back in view, since the next step is about a conversation
    // gaining its session while it is shown.
    view.navigation(current()).select(third.id);

    // The conversation in view gains a Claude session: the trajectory follows it.
    third.setClaudeSessionID(QStringLiteral("newest-session"));
    EXPECT_TRUE(waitUntil([&] { return trajectory.selectedSessionID() == QString("newest-session"); }));

    // The composer's switch shows the trajectory tab in place of the chat, and its "Back to chat" the chat.
    const auto composerSwitch = [&](const QString& text) -> QAbstractButton* {
        // Looks the button up by its current text on each call, because the text depends on the
        // tab shown. The result is null when no visible button has that text.
        for (QAbstractButton* button : view.threadView()->composer()->findChildren<QAbstractButton*>())
            if (button->isVisible() && button->text() == text)
                return button;
        return nullptr;
    };
    ASSERT_TRUE(composerSwitch("Trajectory"));
    QTest::mouseClick(composerSwitch("Trajectory"), Qt::LeftButton);
    EXPECT_EQ(HarnessPaneTabSetting::shared().value(), HarnessPaneTab::trajectory);
    auto* tab = view.threadView()->findChild<TrajectoryTabView*>();
    ASSERT_TRUE(tab);
    EXPECT_TRUE(tab->isVisible());
    EXPECT_TRUE(waitUntil([&] { return tab->body()->isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return composerSwitch("Back to chat") != nullptr; }));
    QTest::mouseClick(composerSwitch("Back to chat"), Qt::LeftButton);
    EXPECT_EQ(HarnessPaneTabSetting::shared().value(), HarnessPaneTab::chat);
    EXPECT_FALSE(tab->isVisible());

    // A new conversation's tab shows nothing of the session the one before left followed,
    // until it has a session of its own.
    HarnessSession& fourth = view.navigation(current()).newSession();
    ASSERT_EQ(view.threadView()->session(), &fourth);
    ASSERT_TRUE(waitUntil([&] { return composerSwitch("Trajectory") != nullptr; }));
    QTest::mouseClick(composerSwitch("Trajectory"), Qt::LeftButton);
    // The view has moved to another conversation since the tab was last found, so it is looked up
    // again instead of reusing the earlier pointer.
    tab = view.threadView()->findChild<TrajectoryTabView*>();
    ASSERT_TRUE(tab && tab->isVisible());
    // The store is shared by the project's conversations and still has the third one's session
    // selected. The tab must therefore go by the conversation in view, which has no session, and
    // not by the store's selection alone.
    EXPECT_EQ(trajectory.selectedSessionID(), QString("newest-session"));
    EXPECT_TRUE(tab->emptyState()->isVisible());
    EXPECT_FALSE(tab->body()->isVisible());
    saveWidgetPictures(*view.threadView(), "trajectory-new-session");
    // The transcript is on disk before the conversation gets its id, so the store can find and
    // list it.
    transcript("fourth-session", 5);
    fourth.setClaudeSessionID(QStringLiteral("fourth-session"));
    EXPECT_TRUE(waitUntil([&] { return tab->body()->isVisible(); }));
    EXPECT_FALSE(tab->emptyState()->isVisible());
    // The project's store is dropped first and its transcripts are deleted after that, so this
    // project's sessions do not carry over into later tests.
    TrajectoryStore::forget(projectID);
    QDir(folder).removeRecursively();
}
