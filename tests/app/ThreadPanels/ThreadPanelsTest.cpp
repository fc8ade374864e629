// The orchestrator and side threads panels in the session pane, reached as a
// person reaches them: from their cards in the left column. They list their
// threads as Active and Done cards, open one as a chat, and start side
// threads with or without the conversation's context, on a server through
// its host.

#include "tests/app/ThreadPanels/ThreadPanelTestSupport.h"

#include "app/Brisenta/BrisentaCloud.h"
#include "app/Handoff/HandoffInbox.h"
#include "app/Harness/Parts/HarnessThreads.h"
#include "app/Harness/Threads/ThreadPanelRefresh.h"
#include "app/Host/HostRegistry.h"
#include "app/Harness/Session/RemoteSessionLink.h"
#include "app/Harness/Session/RemoteSessionLoading.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/TeamPresence/TeamThreadRows.h"
#include "tests/support/FakeTeamService.h"
#include "app/Views/SessionPane/HarnessPanelColumn.h"
#include "app/Views/SessionPane/PanelCard.h"
#include "app/Widgets/SymbolButton.h"
#include "app/Harness/Parts/EngineWorkspace.h"
#include "app/Harness/Threads/ThreadCardModel.h"
#include "app/Team/RepoIdentity.h"
#include "app/Views/Handoff/HandoffBanner.h"
#include "app/Views/ThreadPanels/ElidedLabel.h"
#include "app/Views/ThreadPanels/HandoffBannerSlot.h"
#include "app/Views/ThreadPanels/StatusRing.h"
#include "app/Views/ThreadPanels/ThreadActivityStatus.h"
#include "core/Git/GitOperation.h"
#include "app/Views/ThreadPanels/HarnessThreadCard.h"
#include "app/Views/ThreadPanels/HarnessThreadChat.h"
#include "app/Views/ThreadPanels/PanelScopeTabs.h"
#include "app/Views/ThreadPanels/ThreadActivityStatus.h"
#include "app/Views/ThreadPanels/ThreadPanel.h"
#include "app/Widgets/SettingsModal.h"
#include "core/Agent/BuildJob.h"
#include "tests/app/Registry/ConnectedHost.h"
#include "tests/support/WidgetPicture.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>

using namespace mirovanti;
using namespace mirovanti::test;
using Panel = HarnessPanels::Panel;

namespace {

// Drives the real pane with mouse and key events and reads back what its panels show. A test makes
// threads, settles the pane, opens a panel from its card and then works through the panel's tabs,
// cards and chat. The orchestrator panel opens on the chat of the newest thread, so tests that
// want its cards press the back button first. Panels are looked up in the left column, which a
// compact pane replaces with a strip and a sheet.
class ThreadPanels : public ThreadPanelFixture {
protected:
    // Gives null both without a left column and when the card exists but is hidden, so a result is
    // a card that can be clicked.
    PanelCard* pileCard(HarnessPaneView& view, const QString& id)
    {
        if (!view.leftColumn())
            return nullptr;
        for (PanelCard* card : view.leftColumn()->findChildren<PanelCard*>())
            if (card->face().id == id && card->isVisible())
                return card;
        return nullptr;
    }
    // Clicks a closed panel's card in the left column; the panel that opens.
    ThreadPanel* open(HarnessPaneView& view, const QString& id)
    {
        PanelCard* card = pileCard(view, id);
        // ASSERT cannot be used in a function that returns a value, so a missing card is recorded
        // here and null goes back; callers then stop with their own ASSERT_TRUE.
        EXPECT_TRUE(card) << id.toStdString();
        if (!card)
            return nullptr;
        // Aims at the middle of the tile's drawn shape, which need not be the middle of the card
        // widget.
        QTest::mouseClick(card, Qt::LeftButton, {}, card->tileShape().boundingRect().center().toPoint());
        settle(view);
        // Maps the card's id to the panel's label. An id other than "orchestrator" looks for the
        // side panel, "Threads".
        return panel(view, id == "orchestrator" ? "Orchestrator" : "Threads");
    }
    // Finds a panel by its label and not by its visibility. It gives null when there is no left
    // column, so the compact tests search the sheet themselves.
    static ThreadPanel* panel(HarnessPaneView& view, const QString& label = "Threads")
    {
        if (view.leftColumn())
            for (ThreadPanel* shown : view.leftColumn()->findChildren<ThreadPanel*>())
                if (shown->label() == label)
                    return shown;
        return nullptr;
    }
    // Lets the panels' one refresh per event-loop turn run.
    static void turn()
    {
        // The second pass handles what the first one's handlers posted.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // Titles in the order of the cards, for the selected tab only, since the panel's card list
    // holds just that scope.
    static QStringList titles(const ThreadPanel& shown)
    {
        QStringList out;
        for (HarnessThreadCard* card : shown.cards())
            out << card->thread()->title();
        return out;
    }
    static void name(HarnessSession& thread, const QString& title) { thread.setName(title); }
};

} // namespace

TEST_F(ThreadPanels, TheOrchestratorCardOpensItsPanelWithActiveAndDoneThreads)
{
    HarnessPaneView& view = pane();
    HarnessSession& working = view.newChildThread(ThreadKind::build, false);
    name(working, "Port the parser");
    HarnessSession& idle = view.newChildThread(ThreadKind::research, false);
    name(idle, "Survey the callers");
    HarnessSession& waiting = view.newChildThread(ThreadKind::build, false);
    name(waiting, "Pick a schema");
    beginTurn(working);
    // Busy is switched on and off around the row so that the question is the last row of a thread
    // at rest, which is what counts as waiting.
    waiting.setBusy(true);
    waiting.appendItem(assistant("a", "Two ways.\nWhich schema should I use?"));
    waiting.setBusy(false);
    // The state above was set on the sessions themselves, so the shared thread list is bumped and
    // the pane settled before anything is read from it.
    HarnessThreads::shared().bump();
    settle(view);

    // The pill counts live threads and lights on the question.
    PanelCard* pill = pileCard(view, "orchestrator");
    ASSERT_TRUE(pill);
    EXPECT_EQ(pill->countText(), "2") << "working and waiting on you are live";
    EXPECT_EQ(pill->values().dot, systemColor(TintColor::orange, view.palette()));
    EXPECT_EQ(pill->values().help, "The agents working on pieces of this session");

    ThreadPanel* shown = open(view, "orchestrator");
    ASSERT_TRUE(shown) << "the orchestrator panel itself, not a placeholder";
    // The thread made last is the open one: its chat, with the ring and title in the header.
    ASSERT_TRUE(shown->chat());
    EXPECT_EQ(shown->chat()->thread(), &waiting);
    EXPECT_EQ(shown->openTitle()->fullText(), "Pick a schema");
    EXPECT_TRUE(shown->openRing()->isVisibleTo(shown));
    EXPECT_EQ(shown->openRing()->dot(), ThreadCardModel::Dot::question);
    EXPECT_FALSE(shown->tabs()->isVisibleTo(shown));
    // Going back drops the chat but not the panel: the title and ring give way to the label, the
    // count and the tabs.
    QTest::mouseClick(shown->backButton(), Qt::LeftButton);
    EXPECT_FALSE(shown->chat());
    EXPECT_EQ(shown->headerLabel()->text(), "Orchestrator");
    EXPECT_EQ(shown->headerCount()->text(), "3") << "the header counts all";
    // Two of the three threads are live, so the panel starts on Active. The tab counts, 2 and 1,
    // add up to the header's 3.
    EXPECT_TRUE(shown->tabs()->active()->isSelected());
    EXPECT_EQ(shown->tabs()->active()->countText(), "2");
    EXPECT_EQ(shown->tabs()->done()->countText(), "1");
    // The cards keep the order in which the threads were made, with the idle one between them left
    // out.
    EXPECT_EQ(titles(*shown), (QStringList { "Port the parser", "Pick a schema" }));

    // The waiting card: orange edge and fill, its question as the status detail.
    HarnessThreadCard* asking = shown->cards()[1];
    EXPECT_EQ(asking->border(), withOpacity(systemColor(TintColor::orange, view.palette()), 0.5));
    EXPECT_EQ(asking->status()->line().headline, "Waiting On You");
    EXPECT_EQ(asking->status()->line().detail, "Which schema should I use?");
    EXPECT_TRUE(asking->questionMark()->isVisibleTo(asking));
    // The close button belongs to hovering, and no enter event has reached this card.
    EXPECT_FALSE(asking->closeButton()->isVisible());

    QTest::mouseClick(shown->tabs()->done(), Qt::LeftButton);
    EXPECT_EQ(titles(*shown), QStringList { "Survey the callers" });
    int showing = 0;
    // Counts the card widgets themselves and not the panel's list, which would hide a card of the
    // old scope that is still on screen.
    for (HarnessThreadCard* card : shown->findChildren<HarnessThreadCard*>())
        showing += card->isVisible();
    EXPECT_EQ(showing, 1) << "the other scope's cards are gone from view at once";
    // The card opens its thread as a chat; back returns to the list.
    QTest::mouseClick(shown->cards()[0], Qt::LeftButton);
    ASSERT_TRUE(shown->chat());
    EXPECT_EQ(shown->chat()->thread(), &idle);
    // The pane holds the open thread's id, and the back button below clears it together with the
    // chat.
    EXPECT_EQ(view.openThread(), idle.id);
    EXPECT_EQ(shown->openTitle()->fullText(), "Survey the callers");
    EXPECT_FALSE(shown->tabs()->isVisibleTo(shown));
    QTest::mouseClick(shown->backButton(), Qt::LeftButton);
    EXPECT_FALSE(view.openThread());
    EXPECT_FALSE(shown->chat());
    // Opening and leaving a chat keeps the chosen tab, although live threads exist and would
    // otherwise favour Active.
    EXPECT_TRUE(shown->tabs()->done()->isSelected());

    // The fold button closes the panel again.
    QTest::mouseClick(shown->foldButton(), Qt::LeftButton);
    settle(view);
    EXPECT_FALSE(layout().open.contains(Panel::orchestrator));
}

// An agent may name a thread or ask with a megabyte on one line: the card
// shows it cut to its width having measured only what eliding keeps, and its
// tooltip holds the first few thousand characters.
TEST_F(ThreadPanels, ACardCutsAHugeUnbrokenTitleAndQuestionBeforeMeasuringThem)
{
    HarnessPaneView& view = pane();
    // 1 << 20 is 1,048,576 characters without a space, so there is no word boundary at which to
    // break or cut the text.
    const QString huge(1 << 20, u't');
    HarnessSession& waiting = view.newChildThread(ThreadKind::build, false);
    name(waiting, huge);
    waiting.setBusy(true);
    // The line break makes the huge text the last line, and the mark at its end makes that line
    // the question.
    waiting.appendItem(assistant("a", QStringLiteral("Two ways.\n") + huge + u'?'));
    waiting.setBusy(false);
    HarnessThreads::shared().bump();
    settle(view);
    ThreadPanel* shown = open(view, "orchestrator");
    ASSERT_TRUE(shown);
    QTest::mouseClick(shown->backButton(), Qt::LeftButton);
    ASSERT_EQ(shown->cards().size(), 1u);
    HarnessThreadCard* card = shown->cards()[0];
    const auto* title = card->findChild<ElidedLabel*>();
    ASSERT_TRUE(title);
    EXPECT_EQ(title->fullText(), huge);
    // Qt word-wraps all of a tooltip each time it shows: it holds the cut.
    EXPECT_LE(title->toolTip().size(), ElidedLabel::toolTipLimit + 1);
    // At least the first half of the limit comes from the start of the title, before any ellipsis.
    EXPECT_TRUE(title->toolTip().startsWith(QString(ElidedLabel::toolTipLimit / 2, u't')));
    EXPECT_TRUE(title->toolTip().contains(u'\u2026'));
    EXPECT_TRUE(title->text().endsWith(u'\u2026'));
    EXPECT_LT(title->text().size(), ElidedLabel::measuredLimit);
    // The width the label asks for is that of the first measuredLimit characters and an ellipsis.
    // A hint taken from the whole title would be far wider and would fail the comparison.
    const QString measured = QString(ElidedLabel::measuredLimit, u't') + u'\u2026';
    EXPECT_EQ(title->sizeHint().width(), title->fontMetrics().horizontalAdvance(measured));
    // The status line keeps the whole question; the cut is made just for what is shown, and that
    // still ends in the question mark.
    EXPECT_EQ(card->status()->line().detail, huge + u'?');
    EXPECT_TRUE(card->status()->shownDetail().endsWith(u'?'));
    EXPECT_LT(card->status()->shownDetail().size(), ElidedLabel::measuredLimit);
    test::saveWidgetPictures(*shown, QStringLiteral("thread-card-huge-title"));
}

// A red line's reason reads from its start, cut at its end; a running command keeps both of its ends.
TEST_F(ThreadPanels, AFailureReasonIsCutAtItsEndAndACommandInItsMiddle)
{
    // The status widget stands alone, without a pane, at a fixed width of 380 that is too narrow
    // for each of the three texts below.
    ThreadActivityStatus status;
    status.resize(380, status.sizeHint().height());
    status.show();
    ThreadStatusLine line;
    line.headline = "Not integrated";
    line.tone = ThreadStatusLine::Tone::red;
    // Takes the sentence from the code that words the refusal, so the cut is tried on the real
    // text. The red tone alone is enough to have it cut at its end.
    line.detail = gitOperationRefusal(GitOperation::merge);
    status.setLine(line);
    EXPECT_TRUE(status.shownDetail().startsWith("The project checkout is in the middle of a merge"))
        << status.shownDetail().toStdString();
    EXPECT_TRUE(status.shownDetail().endsWith(u'\u2026')) << status.shownDetail().toStdString();
    test::saveWidgetPictures(status, QStringLiteral("thread-card-not-integrated-reason"));

    // A closed thread's reason is no longer red and still a sentence read from its start.
    line.headline = "Closed";
    line.tone = ThreadStatusLine::Tone::secondary;
    // The tone is now the same as that of the running command below, so this flag is what has the
    // text cut at its end.
    line.reason = true;
    line.detail = WorktreeSteps::missingWorkspaceText();
    status.setLine(line);
    EXPECT_TRUE(status.shownDetail().startsWith("The isolated workspace is missing. Recover"))
        << status.shownDetail().toStdString();
    EXPECT_TRUE(status.shownDetail().endsWith(u'\u2026')) << status.shownDetail().toStdString();
    test::saveWidgetPictures(status, QStringLiteral("thread-card-closed-reason"));
    // The same line object is used again. With the flag left on, the command would be cut at its
    // end and lose "install check".
    line.reason = false;

    line.headline = "Working";
    line.tone = ThreadStatusLine::Tone::secondary;
    line.detail = "make -C build/a/very/long/path/to/a/target/folder all install check";
    status.setLine(line);
    EXPECT_TRUE(status.shownDetail().startsWith("make -C")) << status.shownDetail().toStdString();
    EXPECT_TRUE(status.shownDetail().endsWith("install check")) << status.shownDetail().toStdString();
    EXPECT_TRUE(status.shownDetail().contains(u'\u2026'));
}

TEST_F(ThreadPanels, OnlyDoneThreadsOpenOnTheDoneTabAndEmptyScopesSaySo)
{
    HarnessPaneView& view = pane();
    // A thread that has never had a turn counts as done, so the pill's count is empty and not "0".
    view.newChildThread(ThreadKind::research, false);
    settle(view);
    EXPECT_EQ(pileCard(view, "orchestrator")->countText(), "");
    ThreadPanel* shown = open(view, "orchestrator");
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->showingDone());
    // The panel shows the thread's chat at first, and the tabs can be clicked only in the list.
    QTest::mouseClick(shown->backButton(), Qt::LeftButton);
    QTest::mouseClick(shown->tabs()->active(), Qt::LeftButton);
    EXPECT_TRUE(shown->emptyLine()->isVisibleTo(shown));
    EXPECT_EQ(shown->emptyLine()->text(), "Nothing running");
    EXPECT_TRUE(shown->cards().empty());

    // A thread that starts working comes to the Active list on the next turn, without a tab switch.
    HarnessSession& worker = view.newChildThread(ThreadKind::build, false);
    // The first turn begins after the panel is already open, so the panel itself has to notice the
    // new thread.
    beginTurn(worker);
    turn();
    EXPECT_EQ(shown->chat()->thread(), &worker) << "a new thread is the open one";
    QTest::mouseClick(shown->backButton(), Qt::LeftButton);
    // The Active tab chosen by hand above is still the selected one behind the chat.
    EXPECT_FALSE(shown->showingDone());
    EXPECT_EQ(shown->cards().size(), 1u);
    QTest::mouseClick(shown->tabs()->done(), Qt::LeftButton);
    EXPECT_EQ(shown->cards().size(), 1u);

    // The side panel without threads: its two-line empty face, no tabs.
    ThreadPanel* side = open(view, "threads");
    ASSERT_TRUE(side);
    EXPECT_EQ(side->emptyLine()->text(), "Nothing here yet");
    EXPECT_TRUE(side->emptyHint()->isVisibleTo(side));
    EXPECT_FALSE(side->tabs()->isVisibleTo(side));
}

TEST_F(ThreadPanels, TheSidePanelListsTeammatesThreadsBelowItsList)
{
    test::FakeTeamService service;
    // The repository comes before the presence, whose repo identity then goes into each claim
    // below.
    test::FakeTeamService::makeRepository(projectPath());
    TeamPresence* presence = service.presenceOf(project.id, projectPath());
    ASSERT_TRUE(presence);
    HarnessPaneView& view = pane();
    ThreadPanel* side = open(view, "threads");
    ASSERT_TRUE(side);
    ASSERT_TRUE(side->teamRows());
    // The rows widget is there from the start but hidden, so the panel has nothing to rebuild when
    // the first claim arrives.
    EXPECT_FALSE(side->teamRows()->isVisibleTo(side)) << "nothing while no teammate claims a file";

    const QString repo = presence->repo().value_or(QString());
    const auto claim = [&](const QString& path, const QString& user, const QString& name, const QString& thread,
                           const QString& threadName) {
        // The numbers follow the order of the arguments, not of the text: %3 is the user id, used
        // twice, and %6 the user's name, passed last.
        return QStringLiteral(R"({"type":"claim","repo":"%1","path":"%2","thread":{"id":"%4","name":"%5","kind":"build"},)"
                              R"("user":{"id":"%3","name":"%6"},"client":"C-%3"})")
            .arg(repo, path, user, thread, threadName, name);
    };
    // The first two claims share a user and a thread and differ in the file, so they become one
    // row with 2 files. With the second teammate's row and the heading that makes three visible
    // labels.
    ASSERT_TRUE(service.apply(presence, claim("src/login.ts", "u1", "Ann Lee", "t1", "Fix login")));
    ASSERT_TRUE(service.apply(presence, claim("src/session.ts", "u1", "Ann Lee", "t1", "Fix login")));
    ASSERT_TRUE(service.apply(presence, claim("src/parser.c", "u2", "Bo Rand", "t3", "Parser")));
    QStringList shown;
    EXPECT_TRUE(waitUntil([&] {
        // Each poll collects the labels anew; without the clearing, the rows of earlier polls
        // would pile up and the count would pass 3.
        shown.clear();
        for (const QLabel* label : side->teamRows()->findChildren<QLabel*>())
            if (label->isVisibleTo(side))
                shown << label->text();
        return shown.size() == 3;
    })) << shown.join('\n').toStdString();
    EXPECT_EQ(shown, QStringList({ "Teammates", "Ann Lee — Fix login (build) · 2 files", "Bo Rand — Parser (build) · 1 files" }));
    saveWidgetPictures(*side, QStringLiteral("thread-panels-teammates"));
}

TEST_F(ThreadPanels, HandOffsFromTeammatesShowAboveTheSideThreads)
{
    test::FakeHandoffService service;
    service.serveApp();
    test::FakeTeamService::makeRepository(projectPath());
    auto identity = RepoIdentity::resolve(projectPath());
    // The identity is worked out in the background, and the cached value is read once that has
    // finished.
    ASSERT_TRUE(waitUntil([&] { return identity.isFinished(); }));
    const QString repo = RepoIdentity::cached(projectPath()).value_or(QString());
    ASSERT_FALSE(repo.isEmpty());
    TeamPresence::hooks().token = [] { return std::optional<QString>("tok"); };
    service.add("h1", repo, "u-ann", "me", "Fix the login redirect").branch = "handoff/fix-the-login-redirect-1a2b3c";
    service.add("h2", repo, "u-bo", "me", "Port the parser").branch = "handoff/port-the-parser-4d5e6f";
    // The team has to be on the project before the inbox is asked for, since the inbox is looked
    // up with this project.
    project.teamID = QStringLiteral("T");
    // The inbox the slot will find, with the team's names and no desktop notifications.
    HandoffInbox* inbox = HandoffInbox::inbox(project);
    ASSERT_TRUE(inbox);
    // Answers at once from a fixed table, so the names do not depend on a request for the team's
    // members.
    inbox->memberNames = [](std::function<void(QHash<QString, QString>)> done) {
        done({{"u-ann", "Ann Lee"}, {"u-bo", "Bo Rand"}});
    };
    inbox->notify = [](const Handoff&) {};

    HarnessPaneView& view = pane({1320, 760});
    name(view.newSideThread(true, false), "Check the login form");
    name(view.newSideThread(true, false), "Why is the cache cold");
    settle(view);
    ThreadPanel* side = open(view, "threads");
    ASSERT_TRUE(side);
    // Making side threads can leave one open as a chat; the cards and the slot above them are
    // checked in the list.
    if (side->backButton()->isVisible())
        QTest::mouseClick(side->backButton(), Qt::LeftButton);
    settle(view);
    ASSERT_TRUE(side->handoffSlot());
    EXPECT_EQ(side->handoffSlot()->inbox(), inbox);
    ASSERT_TRUE(waitUntil([&] { return side->handoffSlot()->banner() && side->handoffSlot()->banner()->isVisible(); }));
    EXPECT_EQ(side->handoffSlot()->banner()->rows().size(), 2);
    EXPECT_EQ(side->cards().size(), 2u);
    // The slot and the card may have different parents, so both positions are mapped to the panel
    // before comparing. The smaller y is the higher one.
    EXPECT_LT(side->handoffSlot()->mapTo(side, QPoint(0, 0)).y(), side->cards()[0]->mapTo(side, QPoint(0, 0)).y())
        << "above the cards";
    saveWidgetPictures(*side, QStringLiteral("thread-panels-handoffs"));

    // The token hook and the environment belong to the whole process, so both are cleared for the
    // tests that follow. The inbox is also asked for once more with a project that has no team.
    Project gone = project;
    gone.teamID.reset();
    HandoffInbox::inbox(gone);
    TeamPresence::hooks().token = {};
    qunsetenv("MIROVANTI_TEAM_ORIGIN");
}

TEST_F(ThreadPanels, ANewSideThreadWithoutTheContextOpensAsAChatAndTakesAMessage)
{
    answeringClaude();
    HarnessPaneView& view = pane();
    ThreadPanel* side = open(view, "threads");
    ASSERT_TRUE(side);
    ASSERT_EQ(side->newMenu()->actions().size(), 2);
    EXPECT_EQ(side->newMenu()->actions()[0]->text(), "New thread");
    EXPECT_EQ(side->newMenu()->actions()[1]->text(), "New thread, without this session's context");
    EXPECT_EQ(side->newButton()->toolTip(), "A thread of your own");

    // The second action makes the thread without the conversation's context. It still gets the
    // current conversation as its parent, but no kind, as it is not the orchestrator's.
    side->newMenu()->actions()[1]->trigger();
    settle(view);
    ASSERT_TRUE(view.openSideThread());
    HarnessSession* thread = HarnessSession::thread(*view.openSideThread(), project.id);
    ASSERT_TRUE(thread);
    EXPECT_FALSE(thread->sharesContext);
    EXPECT_FALSE(thread->kind);
    EXPECT_EQ(thread->parentID, current().id);
    // The panel is looked up again because making the thread may have rebuilt the column since the
    // first lookup.
    ThreadPanel* shown = panel(view);
    ASSERT_TRUE(shown);
    ASSERT_TRUE(shown->chat());
    EXPECT_EQ(shown->chat()->thread(), thread);

    QTest::keyClicks(shown->chat()->composer()->editor(), "what does the parser return?");
    QTest::keyClick(shown->chat()->composer()->editor(), Qt::Key_Return);
    // Being idle is also true before the turn starts, so the wait asks for an ended turn as well.
    ASSERT_TRUE(waitUntil([&] { return idle(*thread) && thread->hasEndedTurn(); }));
    EXPECT_EQ(thread->items().back().text(), reply);
    QTRY_VERIFY(shown->chat()->chatView());

    // Back in the list it is a live card, closed from its hover button.
    QTest::mouseClick(shown->backButton(), Qt::LeftButton);
    ASSERT_EQ(shown->cards().size(), 1u);
    HarnessThreadCard* card = shown->cards()[0];
    // The card's buttons appear when the pointer enters. The event is sent by hand, so the test
    // does not depend on where the real pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(card, &enter);
    EXPECT_TRUE(card->closeButton()->isVisible());
    EXPECT_FALSE(card->handoffButton()->isVisible()) << "no isolated workspace, no team, not signed in";
    EXPECT_EQ(card->closeButton()->toolTip(), "Close");
    // Copied before the click: closing removes the session, and the pointer to it must not be used
    // afterwards.
    const QUuid id = thread->id;
    QTest::mouseClick(card->closeButton(), Qt::LeftButton);
    settle(view);
    EXPECT_FALSE(HarnessSession::thread(id, project.id));
    EXPECT_TRUE(panel(view)->cards().empty());
}

TEST_F(ThreadPanels, AnsweringAWorkersQuestionRefreshesThePanelOnceInTheNextTurn)
{
    HarnessPaneView& view = pane();
    HarnessSession& worker = view.newChildThread(ThreadKind::build, false);
    worker.openedBy = current().id;
    // The question is kept by the opener under the worker's id, not as a row of the worker. The
    // worker's card still has to say that it is waiting.
    current().threadHumanQuestions.capture(worker.id, "Worker", std::nullopt, QStringLiteral("Which table?"), "w1");
    settle(view);
    ThreadPanel* shown = open(view, "orchestrator");
    ASSERT_TRUE(shown);
    QTest::mouseClick(shown->backButton(), Qt::LeftButton);
    ASSERT_EQ(shown->cards().size(), 1u);
    EXPECT_EQ(shown->cards()[0]->status()->line().headline, "Waiting On You");

    ThreadPanelRefresh* refresh = shown->findChild<ThreadPanelRefresh*>();
    ASSERT_TRUE(refresh);
    // The spy is attached after the setup, so it counts only refreshes caused by the three changes
    // below.
    QSignalSpy refreshes(refresh, &ThreadPanelRefresh::refresh);
    // Three separate sources change in a row: the opener's questions, the worker's reply flag and
    // the shared build jobs. Each could ask for a refresh of its own, and they must merge into
    // one.
    current().threadHumanQuestions.answer(worker.id, QStringLiteral("users"));
    worker.setHasUnseenReply(true);
    BuildJobs::shared().setJobs({});
    EXPECT_EQ(refreshes.count(), 0) << "nothing before the event loop turns";
    turn();
    EXPECT_EQ(refreshes.count(), 1) << "three changes, one refresh";
    // The open question was all that made this worker live. Once it is answered the worker moves
    // to Done, while the selected Active tab stays and shows its empty line.
    EXPECT_EQ(shown->tabs()->active()->countText(), "");
    EXPECT_EQ(shown->tabs()->done()->countText(), "1");
    EXPECT_EQ(shown->emptyLine()->text(), "Nothing running");
}

// A worker closed from its card leaves the Active list for the Done list, where its card says it is
// closed and nothing of it runs; its chat still opens there, and it stays until closed again or until
// its opener goes.
TEST_F(ThreadPanels, AClosedWorkerStaysDoneAsClosedUntilItsOpenerGoes)
{
    answeringClaude();
    HarnessPaneView& view = pane();
    HarnessSession& busy = view.newChildThread(ThreadKind::build, false);
    name(busy, "Port the parser");
    beginTurn(busy);
    HarnessSession& worker = view.newChildThread(ThreadKind::research, false);
    name(worker, "Survey the callers");
    worker.send("who calls parse?", false);
    // Waits for the process as well: this worker counts as live after its turn because its engine
    // is still up, and that engine is what closing must stop.
    ASSERT_TRUE(waitUntil([&] { return idle(worker) && worker.hasEndedTurn() && worker.processID(); }));
    const QUuid workerID = worker.id;
    // Becomes null if the session is deleted, so it can tell a closed session that is kept from
    // one that is gone.
    const QPointer<HarnessSession> kept(&worker);
    settle(view);

    ThreadPanel* shown = open(view, "orchestrator");
    ASSERT_TRUE(shown);
    QTest::mouseClick(shown->backButton(), Qt::LeftButton);
    ASSERT_EQ(titles(*shown), (QStringList { "Port the parser", "Survey the callers" })) << "both live";
    HarnessThreadCard* card = shown->cards()[1];
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(card, &enter);
    QTest::mouseClick(card->closeButton(), Qt::LeftButton);
    settle(view);

    EXPECT_EQ(shown->tabs()->active()->countText(), "1");
    EXPECT_EQ(shown->tabs()->done()->countText(), "1") << "the closed worker is done, not gone";
    EXPECT_EQ(shown->headerCount()->text(), "2");
    QTest::mouseClick(shown->tabs()->done(), Qt::LeftButton);
    ASSERT_EQ(titles(*shown), QStringList { "Survey the callers" });
    EXPECT_EQ(shown->cards()[0]->status()->line().headline, "Closed");
    EXPECT_TRUE(shown->cards()[0]->status()->line().detail.endsWith("1 turn")) << "its turns, as a finished one's";
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->isClosed);
    EXPECT_FALSE(kept->processID()) << "its engine is stopped";
    // The lookup by id covers live conversations only. The session object still exists, as the
    // pointer above shows, and is reached through its opener's closed children.
    EXPECT_FALSE(HarnessSession::thread(workerID, project.id)) << "no longer a live conversation";
    saveWidgetPictures(*shown, QStringLiteral("thread-panels-orchestrator-closed"));

    // Its chat opens from the card, with its rows.
    QTest::mouseClick(shown->cards()[0], Qt::LeftButton);
    ASSERT_TRUE(shown->chat());
    EXPECT_EQ(shown->chat()->thread(), kept.data());
    EXPECT_EQ(kept->items().back().text(), reply);
    EXPECT_FALSE(shown->chat()->composer()->isVisibleTo(shown)) << "a closed thread takes no more messages";
    saveWidgetPictures(*shown, QStringLiteral("thread-panels-orchestrator-closed-chat"));
    QTest::mouseClick(shown->backButton(), Qt::LeftButton);

    // Closed again from its card, it goes.
    card = shown->cards()[0];
    QCoreApplication::sendEvent(card, &enter);
    QTest::mouseClick(card->closeButton(), Qt::LeftButton);
    settle(view);
    EXPECT_EQ(shown->tabs()->done()->countText(), "");
    EXPECT_EQ(shown->emptyLine()->text(), "Nothing finished yet");
    EXPECT_TRUE(HarnessSession::closedChildren(current().id, project.id).empty());

    // A worker its opener closes while its chat is open stays open there, its message box gone.
    QTest::mouseClick(shown->tabs()->active(), Qt::LeftButton);
    QTest::mouseClick(shown->cards()[0], Qt::LeftButton);
    ASSERT_TRUE(shown->chat() && shown->chat()->composer()->isVisibleTo(shown));
    // Copied while the conversation is still there: it is closed below, and its closed children
    // are asked for once more after that.
    const QUuid opener = current().id;
    // Closes the worker without going through its card, as an opener would. The chat that shows it
    // has to react by itself, so the test waits for the message box to go.
    HarnessSession::closeWorker(busy.id, project.id);
    EXPECT_TRUE(waitUntil([&] { return !shown->chat()->composer()->isVisibleTo(shown); }));
    EXPECT_EQ(shown->chat()->thread(), &busy);
    EXPECT_EQ(shown->chat()->barHeight(), 0);

    // A closed worker goes with its opener.
    EXPECT_EQ(HarnessSession::closedChildren(opener, project.id).size(), 1u);
    HarnessSession::close(opener, project.id);
    EXPECT_TRUE(HarnessSession::closedChildren(opener, project.id).empty());
}

TEST_F(ThreadPanels, OnAServerBothNewThreadActionsMakeAMirrorOnTheHost)
{
    ConnectedHost host;
    // The host registers the project, then makes each conversation.
    host.daemon.answer("/projects/" + uuidText(projectID), { { 200, "{}" } });
    // Two answers, one for each conversation made below: the side thread from the menu and the
    // orchestrator's child.
    host.daemon.answer("/projects/" + uuidText(projectID) + "/sessions",
        { { 200, R"({"conversation": "1B0D2C9E-11A4-4F3B-9E2D-7C5A3B1F0E42", "engine": "claude"})" },
            { 200, R"({"conversation": "2B0D2C9E-11A4-4F3B-9E2D-7C5A3B1F0E42", "engine": "claude"})" } });
    HostRegistry::shared().hosts = { HostRecord { "h1", "Build box", "box.internal", "dev" } };
    // The host is marked connected by hand, and the project gets its host id before the pane is
    // made, so the pane treats it as a server project from the start.
    HostRegistry::shared().setConnection("h1", { HostConnectionState::Kind::connected, {} });
    project.hostID = QStringLiteral("h1");
    store.setProjects({ project });
    RemoteSessionLoading::state(project.id).knowsList = true;
    HarnessPaneView& view = pane();
    // The pane may already have conversations, so the result is compared with this count and not
    // with a fixed number.
    const std::size_t before = HarnessSession::conversations(project.id).size();

    ThreadPanel* side = open(view, "threads");
    ASSERT_TRUE(side);
    ASSERT_EQ(side->newMenu()->actions().size(), 1) << "the host makes the same thread for both choices";
    EXPECT_EQ(side->newMenu()->actions()[0]->text(), "New thread");
    side->newMenu()->actions()[0]->trigger();
    settle(view);
    HarnessSession& child = view.newChildThread(ThreadKind::research, false);
    // Both threads exist here before the host has answered, so the test waits until the two
    // requests have reached it.
    ASSERT_TRUE(waitUntil(
        [&] { return host.daemon.requestsFor("/projects/" + uuidText(projectID) + "/sessions").size() == 2; }))
        << host.routes().join(", ").toStdString();

    const std::vector<HarnessSession*> all = HarnessSession::conversations(project.id);
    EXPECT_EQ(all.size(), before + 2);
    for (HarnessSession* conversation : all)
        if (conversation->parentID)
            EXPECT_TRUE(conversation->remoteLink) << "no local conversation on a server";
    EXPECT_TRUE(child.remoteLink);
    EXPECT_EQ(child.kind, ThreadKind::research);
    EXPECT_EQ(HarnessSession::currentSessionID(project.id), current().id) << "made unselected";
    // The registry is shared by the whole process; a host left in it would be seen by later tests.
    HostRegistry::shared().hosts.clear();
    HostRegistry::shared().states.clear();
}

TEST_F(ThreadPanels, PicturesOfBothPanels)
{
    answeringClaude();
    // A repository, so the side thread started beside busy workers gets its worktree.
    for (const QStringList& step : { QStringList { "init", "-q", "-b", "main" },
             QStringList { "-c", "user.name=Test", "-c", "user.email=test@example.invalid", "commit", "-q",
                 "--allow-empty", "-m", "first" } })
        EngineWorkspace::git(step, projectPath());
    HarnessPaneView& view = pane({ 1320, 760 });
    HarnessSession& working = view.newChildThread(ThreadKind::build, false);
    name(working, "Port the expression parser to the new tokenizer");
    beginTurn(working);
    HarnessSession& waiting = view.newChildThread(ThreadKind::research, false);
    name(waiting, "Pick a schema for the audit log");
    waiting.setBusy(true);
    waiting.appendItem(assistant("a", "Two ways.\nShould the audit log keep deleted rows?"));
    waiting.setBusy(false);
    HarnessSession& done = view.newChildThread(ThreadKind::research, false);
    name(done, "Survey the callers");
    // Gives the done card another provider, so the pictures show more than one model name.
    done.setMainRole(ThreadRole { HarnessProvider::codex, "", "" });
    done.appendItem(HarnessItem("u", HarnessItem::Kind::user, "who calls parse?"));
    HarnessThreads::shared().bump();
    settle(view);
    ThreadPanel* orchestrator = open(view, "orchestrator");
    ASSERT_TRUE(orchestrator);
    QTest::mouseClick(orchestrator->backButton(), Qt::LeftButton);
    // Both scopes at once for the picture: the done card joins the active list's picture below.
    saveWidgetPictures(view, QStringLiteral("thread-panels-orchestrator"));
    QTest::mouseClick(orchestrator->tabs()->done(), Qt::LeftButton);
    saveWidgetPictures(*orchestrator, QStringLiteral("thread-panels-orchestrator-done"));

    ThreadPanel* side = open(view, "threads");
    ASSERT_TRUE(side);
    side->newMenu()->actions()[0]->trigger();
    settle(view);
    ThreadPanel* shown = panel(view);
    ASSERT_TRUE(shown && shown->chat());
    QTest::keyClicks(shown->chat()->composer()->editor(), "what does the parser return?");
    QTest::keyClick(shown->chat()->composer()->editor(), Qt::Key_Return);
    // Taken from the chat, as the menu action does not hand the new thread back.
    HarnessSession* thread = shown->chat()->thread();
    ASSERT_TRUE(waitUntil([&] { return idle(*thread) && thread->hasEndedTurn(); }));
    settle(view);
    saveWidgetPictures(view, QStringLiteral("thread-panels-side-chat"));
    // A width of 900 takes the pane to its compact layout while the chat is open.
    resizePane(view, 900);
    settle(view);
    saveWidgetPictures(view, QStringLiteral("thread-panels-compact"));
}

// The side panel's empty hint wraps within its width and gets the height of all its lines, at the
// column's width and in the compact sheet; pictures light and dark.
TEST_F(ThreadPanels, TheEmptyHintShowsAllItsLines)
{
    HarnessPaneView& view = pane({1320, 760});
    ThreadPanel* side = open(view, "threads");
    ASSERT_TRUE(side);
    // Measures the text wrapped at the label's own width, with a height of 10000 that cannot limit
    // it. The hint passes if it needs more than one line and its contents are at least as high as
    // all of them; a hint on one line fails, as it would not test the wrapping.
    const auto wholeHint = [](QLabel* hint) {
        const QRect needed = hint->fontMetrics().boundingRect(QRect(0, 0, hint->contentsRect().width(), 10000),
                                                              Qt::AlignCenter | Qt::TextWordWrap, hint->text());
        return hint->isVisible() && needed.height() > hint->fontMetrics().height()
            && hint->contentsRect().height() >= needed.height();
    };
    EXPECT_TRUE(wholeHint(side->emptyHint())) << side->emptyHint()->height();
    saveWidgetPictures(*side, QStringLiteral("thread-panels-side-empty"));

    resizePane(view, 900);
    settle(view);
    ASSERT_TRUE(view.isCompact());
    // The place in the strip is fixed here, and the id on the next line is checked so that a
    // changed order stops the test before a wrong card is clicked.
    PanelCard* strip = view.leftStrip()->cards()[3];
    ASSERT_EQ(strip->face().id, "threads");
    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->rect().center());
    settle(view);
    ASSERT_TRUE(view.compactSheet());
    // In the compact layout the panel lives in the sheet, so it is searched for there and not in
    // the left column.
    ThreadPanel* sheet = view.compactSheet()->findChild<ThreadPanel*>();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(wholeHint(sheet->emptyHint())) << sheet->emptyHint()->height();
}

// One Escape closes the compact sheet with a side thread's chat in it, the focus in its message box.
TEST_F(ThreadPanels, EscapeClosesTheCompactSheetsThreadChat)
{
    HarnessPaneView& view = pane({900, 700});
    settle(view);
    ASSERT_TRUE(view.isCompact());
    PanelCard* threads = nullptr;
    for (PanelCard* card : view.leftStrip()->cards())
        if (card->face().id == "threads")
            threads = card;
    ASSERT_TRUE(threads);
    QTest::mouseClick(threads, Qt::LeftButton, {}, threads->rect().center());
    settle(view);
    ASSERT_TRUE(view.compactSheet());
    ThreadPanel* side = view.compactSheet()->findChild<ThreadPanel*>();
    ASSERT_TRUE(side);
    side->newMenu()->actions()[0]->trigger();
    settle(view);
    ASSERT_TRUE(view.compactSheet());
    // The sheet and its panel are looked up again, as opening the new thread may have replaced
    // them.
    side = view.compactSheet()->findChild<ThreadPanel*>();
    ASSERT_TRUE(side && side->chat());
    QWidget* box = side->chat()->composer()->editor();
    box->setFocus();
    // Focus may arrive later through the event loop, and the key below goes to whichever widget
    // holds it.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == box; }));
    saveWidgetPictures(view, QStringLiteral("thread-panels-compact-sheet-chat"));
    ASSERT_EQ(QApplication::focusWidget(), box);
    // Sent to the message box and not to the sheet: Escape has to get from the editor to the sheet
    // at the first press, without being used up on the way.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !view.compactSheet(); })) << "one Escape";
    // The panel is also taken out of the layout's open set, so it does not count as open once the
    // sheet is gone.
    EXPECT_FALSE(layout().open.contains(Panel::threads));
}
