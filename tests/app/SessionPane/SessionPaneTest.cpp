// The session pane over a conversation with the fake claude: a message sent
// from the box by keys streams its reply into the transcript, conversations
// are switched and found again as they were, and the compact form's strips
// and sheet follow the panels.

#include "tests/app/SessionPane/SessionPaneFixture.h"
#include "app/Views/DesignPanel/HarnessDesignPanel.h"
#include "app/Widgets/SymbolButton.h"
#include "app/Harness/Parts/HarnessThreads.h"
#include "app/Views/SessionPane/HarnessPaneHeader.h"
#include "app/Views/SessionPane/PanelCard.h"
#include "app/Tasks/TaskStore.h"
#include "app/Views/TaskPane/HarnessTasksPanel.h"
#include "app/Views/TerminalCard/HarnessTerminalPanel.h"
#include "app/Views/BrowserPanel/HarnessBrowserPanel.h"
#include "app/Widgets/SettingsModal.h"
#include "app/Harness/Commands/PanelBridge.h"
#include "app/Views/ThreadPanels/ThreadPanel.h"
#include "app/Views/Transcript/StreamingAssistantTurn.h"
#include "app/Views/Transcript/TranscriptTurns.h"
#include "tests/support/AnsweredBoard.h"

#include <QMenu>
#include <QScrollBar>
#include <QSpontaneKeyEvent>
#include <QWheelEvent>

using namespace mirovanti;
using namespace mirovanti::test;
using Kind = HarnessItem::Kind;
using Panel = HarnessPanels::Panel;

namespace {

class SessionPane : public SessionPaneFixture {
protected:
    // The reply row's text as the transcript draws it now; empty while none is built.
    static QString shownReply(HarnessChatView& chat)
    {
        // A row without a widget, or with a widget of another type, casts to null and is passed
        // over. With several replies in the transcript the first in row order is the one returned.
        for (const QString& key : chat.rowKeys())
            if (auto* reply = qobject_cast<StreamingAssistantTurn*>(chat.rowWidget(key)))
                return reply->turn()->text();
        return {};
    }

    // Turns the wheel over the transcript as the window system does.
    static void wheelUp(HarnessChatView& chat, int times)
    {
        for (int n = 0; n < times; ++n) {
            // The place is worked out again on each turn, because scrolling can bring another
            // row's widget under the centre.
            const QPoint at = chat.viewport()->rect().center();
            QWidget* under = chat.viewport()->childAt(at);
            QWidget* target = under ? under : chat.viewport();
            // An angle delta of 240 is two notches of an ordinary wheel, and a positive value
            // scrolls towards older rows. The position is given in the target's own coordinates,
            // as the event goes straight to that widget.
            QWheelEvent event(target->mapFrom(chat.viewport(), QPointF(at)), chat.viewport()->mapToGlobal(QPointF(at)),
                              QPoint(0, 0), QPoint(0, 240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            // Marks the event as coming from the window system, for code that tells a person's
            // scrolling from a synthetic event. It is then delivered by notify, since sendEvent
            // would clear the mark again.
            QSpontaneKeyEvent::setSpontaneous(&event);
            qApp->notify(target, &event);
            QApplication::processEvents();
        }
        chat.flush();
    }

    static void fill(HarnessSession& session, int turns)
    {
        // Two turns give the rows u0, a0, u1 and a1. The numbering starts at 0 on every call, and
        // the answer is repeated four times so that a few turns are enough to overflow the view.
        for (int n = 0; n < turns; ++n) {
            session.appendItem(HarnessItem(QStringLiteral("u%1").arg(n), Kind::user, QStringLiteral("Question %1").arg(n)));
            session.appendItem(HarnessItem(QStringLiteral("a%1").arg(n), Kind::assistant,
                                           QStringLiteral("Answer %1 with a paragraph that takes a few lines to read. ")
                                               .arg(n)
                                               .repeated(4)));
        }
    }

    SettingsModalSurface* sheet(HarnessPaneView& view) { return view.compactSheet(); }
    // Null both when no sheet is up and when the sheet holds some other panel.
    HarnessDesignPanel* sheetPanel(HarnessPaneView& view)
    {
        return view.compactSheet() ? view.compactSheet()->findChild<HarnessDesignPanel*>() : nullptr;
    }
};

} // namespace

TEST_F(SessionPane, AMessageTypedInTheBoxStreamsItsReplyIntoTheTranscript)
{
    // Four pieces with 0.4 seconds after each leave well over a second in which a partial reply
    // can be seen.
    const QStringList pieces {"Streaming ", "the reply ", "word by word ", "into the pane."};
    streamingClaude(pieces, 0.4);
    HarnessPaneView& view = pane();
    HarnessThreadView& thread = *view.threadView();
    ASSERT_TRUE(thread.composer()->isFocused()) << "the box takes the keyboard when the pane shows";
    typeAndSend(thread, QStringLiteral("Tell me something"));
    EXPECT_TRUE(thread.composer()->editor()->toPlainText().isEmpty());

    // The transcript view may not exist yet just after sending, so it is awaited before it is
    // dereferenced.
    ASSERT_TRUE(waitUntil([&] { return thread.chatView() != nullptr; }));
    HarnessChatView& chat = *thread.chatView();
    // Part of the reply is on screen before the engine has finished.
    ASSERT_TRUE(waitUntil([&] {
        chat.flush();
        const QString shown = shownReply(chat);
        // "Streaming the reply " passes here; an empty row and the finished sentence do not. This
        // is what proves the text arrives in pieces and not all at the end.
        return shown.startsWith("Streaming ") && shown != pieces.join(QString());
    }, 20000)) << shownReply(chat).toStdString();
    EXPECT_TRUE(current().isBusy());
    ASSERT_TRUE(waitUntil([&] {
        chat.flush();
        // Both halves are needed. The whole text is already streamed before the last pause ends,
        // while the session stays busy until the engine's result has been handled.
        return !current().isBusy() && shownReply(chat) == pieces.join(QString());
    }, 20000)) << shownReply(chat).toStdString();
    EXPECT_TRUE(chat.rowKeys().contains(current().items().front().id())) << "the message sent is a row";
    EXPECT_EQ(userLines().size(), 1u);
    EXPECT_EQ(view.header()->title(), current().title());
}

TEST_F(SessionPane, SwitchingConversationsAndComingBackKeepsTheReadingPlace)
{
    HarnessSession& first = current();
    fill(first, 40);
    HarnessPaneView& view = pane({1320, 760});
    settle(view);
    HarnessChatView* chat = view.threadView()->chatView();
    ASSERT_TRUE(chat);
    QScrollBar* scroll = chat->verticalScrollBar();
    // A transcript that has not been laid out has value and maximum both at 0, which would look
    // like being at the end; asking for a maximum above 0 rules that out.
    ASSERT_TRUE(waitUntil([&] { chat->flush(); return scroll->value() == scroll->maximum() && scroll->maximum() > 0; }));
    wheelUp(*chat, 6);
    const int reading = scroll->value();
    ASSERT_LT(reading, scroll->maximum());
    // The place is kept only for a reader who has left the end. If the transcript were still
    // following, coming back would move it to the end, as the next test shows.
    ASSERT_FALSE(chat->follow().isFollowing);

    // To a new conversation through the header, then back.
    QTest::mouseClick(view.header()->newButton(), Qt::LeftButton);
    settle(view);
    EXPECT_NE(view.threadView()->session(), &first);
    // The first transcript is hidden, not destroyed, so the pointer taken before the switch may
    // still be used below.
    EXPECT_FALSE(chat->isVisible());
    // By now current() is the new conversation, so the way back is by the id of the first one.
    view.navigation(current()).select(first.id);
    settle(view);
    ASSERT_EQ(view.threadView()->chatView(), chat) << "the same transcript, as it was";
    EXPECT_TRUE(chat->isVisible());
    chat->flush();
    // The value is compared with the one read before the switch, after a flush, so that a late
    // layout which moved the view would be caught.
    EXPECT_EQ(scroll->value(), reading);
}

TEST_F(SessionPane, AFollowingTranscriptShownAgainIsAtItsNewEnd)
{
    HarnessSession& first = current();
    fill(first, 20);
    HarnessPaneView& view = pane({1320, 760});
    settle(view);
    HarnessChatView* chat = view.threadView()->chatView();
    QScrollBar* scroll = chat->verticalScrollBar();
    QTest::mouseClick(view.header()->newButton(), Qt::LeftButton);
    settle(view);
    // The conversation grows while another one is on screen. The wheel was never turned here, so
    // its transcript still counts as following and must catch up once it is shown.
    fill(first, 10);
    view.navigation(*view.session()).select(first.id);
    settle(view);
    ASSERT_EQ(view.threadView()->chatView(), chat);
    // The maximum can grow as the new rows are laid out, so the test waits for the bar to meet it
    // instead of reading both once.
    EXPECT_TRUE(waitUntil([&] { chat->flush(); return scroll->value() == scroll->maximum(); }));
}

TEST_F(SessionPane, AChildThreadFromTheColumnOpensTheOrchestratorAndLeavesTheListWhenClosed)
{
    HarnessPaneView& view = pane();
    HarnessSession& parent = current();
    // The second argument is what separates the two calls in this test: true also opens the
    // orchestrator panel in the layout, false leaves the layout as it was.
    HarnessSession& worker = view.newChildThread(ThreadKind::research, true);
    EXPECT_EQ(worker.kind, ThreadKind::research);
    EXPECT_TRUE(worker.sharesContext);
    EXPECT_EQ(worker.parentID, parent.id);
    EXPECT_EQ(view.openThread(), worker.id);
    EXPECT_TRUE(layout().open.contains(Panel::orchestrator));
    // Making a child opens it beside its parent; the pane's own conversation does not change.
    EXPECT_EQ(current().id, parent.id);

    // From the sheet the layout is left alone.
    HarnessPanels::shared().setOpen(Panel::orchestrator, false, parent.id);
    HarnessSession& second = view.newChildThread(ThreadKind::build, false);
    // The panel was closed by hand just before, so finding it closed shows that this call did not
    // open it.
    EXPECT_FALSE(layout().open.contains(Panel::orchestrator));
    EXPECT_EQ(view.openThread(), second.id);

    // Adding another keeps the open thread; closing the open one clears it.
    HarnessSession& side = view.newSideThread(false, true);
    EXPECT_FALSE(side.kind);
    EXPECT_FALSE(side.sharesContext);
    // Agents and side threads have separate open slots. Opening the side thread leaves the second
    // agent open, and each close below clears only the slot that holds the given id.
    EXPECT_EQ(view.openSideThread(), side.id);
    EXPECT_TRUE(layout().open.contains(Panel::threads));
    EXPECT_EQ(view.openThread(), second.id);
    view.closeThread(second.id);
    EXPECT_FALSE(view.openThread());
    view.closeThread(side.id);
    EXPECT_FALSE(view.openSideThread());
}

TEST_F(SessionPane, TheStripCardsCountAgentsAndSideThreadsAndDotAWaitingAgent)
{
    // At 900 wide the pane is compact, the form in which the panels are reached through the cards
    // of the two strips.
    HarnessPaneView& view = pane({900, 700});
    HarnessSession& parent = current();
    // Finds a card by the id of its face, or null if the strip has none. It searches again on each
    // use, so no card pointer is held across a settle.
    const auto card = [&](PanelPile* strip, const QString& id) -> PanelCard* {
        for (PanelCard* c : strip->cards())
            if (c->face().id == id)
                return c;
        return nullptr;
    };
    // A count of zero is shown as no text at all, not as "0".
    EXPECT_EQ(card(view.leftStrip(), "orchestrator")->countText(), "");
    EXPECT_FALSE(card(view.leftStrip(), "orchestrator")->values().dot);
    HarnessSession& worker = view.newChildThread(ThreadKind::build, false);
    view.newChildThread(ThreadKind::research, false);
    // A side thread of another conversation counts too.
    HarnessSession& other = view.navigation(parent).newSession();
    // Made while the other conversation is the shown one. After the switch back the agents' card
    // still reads 2, the parent's own children, and the threads' card reads 1 although that thread
    // was started elsewhere.
    view.newSideThread(true, false);
    view.navigation(other).select(parent.id);
    settle(view);
    EXPECT_EQ(card(view.leftStrip(), "orchestrator")->countText(), "2");
    EXPECT_EQ(card(view.leftStrip(), "threads")->countText(), "1");
    EXPECT_FALSE(card(view.leftStrip(), "orchestrator")->values().dot);
    worker.setHasUnseenReply(true);
    HarnessThreads::shared().bump();
    settle(view);
    // The dot is empty while no agent waits and otherwise holds a colour, here the orange of the
    // view's palette.
    EXPECT_EQ(card(view.leftStrip(), "orchestrator")->values().dot, systemColor(TintColor::orange, view.palette()));
    EXPECT_EQ(card(view.leftStrip(), "changes")->countText(), "");
    EXPECT_EQ(card(view.leftStrip(), "terminal")->values().help, "Open Terminal");
}

TEST_F(SessionPane, AStripCardOpensItsPanelInTheSheetAndThePanelsCloseEndsIt)
{
    HarnessPaneView& view = pane({900, 700});
    settle(view);
    ASSERT_TRUE(view.isCompact());
    PanelCard* design = view.rightStrip()->cards()[4];
    // The card was taken by position, so its id is checked before the click; a new order in the
    // strip then fails here and not in some later line.
    ASSERT_EQ(design->face().id, "design");
    QTest::mouseClick(design, Qt::LeftButton, {}, design->rect().center());
    settle(view);
    EXPECT_TRUE(layout().open.contains(Panel::design));
    EXPECT_EQ(view.compactPanel(), Panel::design);
    ASSERT_TRUE(sheet(view));
    EXPECT_TRUE(sheet(view)->isVisible());
    // The width is 900 less 40, which is 860, cut to the limit of 620.
    EXPECT_EQ(sheet(view)->panelRect().size(), QSize(620, 380)) << "the pane less 40, at most 620";
    ASSERT_TRUE(sheetPanel(view));
    ASSERT_TRUE(sheetPanel(view)->foldButton());

    // The panel's own fold button has to clear three things together: the open state in the
    // layout, the pane's compact panel and the sheet itself.
    sheetPanel(view)->foldButton()->click();
    settle(view);
    EXPECT_FALSE(layout().open.contains(Panel::design));
    EXPECT_FALSE(view.compactPanel());
    EXPECT_FALSE(sheet(view));

    // Escape, and a click beside the sheet, end it and close its panel: none stays open out of sight.
    PanelCard* terminal = view.leftStrip()->cards()[4];
    ASSERT_EQ(terminal->face().id, "terminal");
    QTest::mouseClick(terminal, Qt::LeftButton, {}, terminal->rect().center());
    settle(view);
    ASSERT_TRUE(sheet(view));
    EXPECT_TRUE(layout().open.contains(Panel::terminal));
    QTest::keyClick(sheet(view), Qt::Key_Escape);
    settle(view);
    EXPECT_FALSE(sheet(view));
    EXPECT_FALSE(layout().open.contains(Panel::terminal));

    design = view.rightStrip()->cards()[4];
    QTest::mouseClick(design, Qt::LeftButton, {}, design->rect().center());
    settle(view);
    ASSERT_TRUE(sheet(view));
    // A point in the corner of the surface, outside the rectangle of the panel, so the click
    // counts as one beside it.
    QTest::mouseClick(sheet(view), Qt::LeftButton, {}, QPoint(4, 4));
    settle(view);
    EXPECT_FALSE(sheet(view));
    EXPECT_FALSE(layout().open.contains(Panel::design));
}

TEST_F(SessionPane, WhileCompactOnlyTheShownConversationsPanelsComeUpInTheSheet)
{
    HarnessPaneView& view = pane({900, 700});
    settle(view);
    ASSERT_TRUE(view.isCompact());
    const QUuid shown = current().id;
    // A fresh id stands in for another conversation: the layouts are kept by conversation, and
    // these two are not the shown one's.
    HarnessPanels::shared().open(Panel::terminal, QUuid::createUuid());
    HarnessPanels::shared().open(Panel::browser, QUuid::createUuid());
    settle(view);
    EXPECT_FALSE(sheet(view)) << "panels of other conversations";
    HarnessPanels::shared().open(Panel::browser, shown);
    settle(view);
    ASSERT_TRUE(sheet(view)) << "a panel opened in the shown conversation";
    EXPECT_NE(sheet(view)->findChild<HarnessBrowserPanel*>(), nullptr);
    HarnessPanels::shared().open(Panel::terminal, shown);
    settle(view);
    ASSERT_TRUE(sheet(view));
    // The browser was not closed first. The sheet holds one panel at a time and turns to the one
    // opened last.
    EXPECT_NE(sheet(view)->findChild<HarnessTerminalPanel*>(), nullptr);

    // Wide enough again: the sheet goes; narrow again with the terminal open: it comes back.
    resizePane(view, 1400);
    settle(view);
    EXPECT_FALSE(view.isCompact());
    // Only the sheet goes. The terminal stays open in the layout, which is why narrowing the pane
    // brings it back below without opening it again.
    EXPECT_FALSE(sheet(view));
    resizePane(view, 900);
    settle(view);
    ASSERT_TRUE(sheet(view));
    EXPECT_NE(sheet(view)->findChild<HarnessTerminalPanel*>(), nullptr);
}

TEST_F(SessionPane, APaneThatStartsNarrowWithAPanelOpenShowsItInTheSheet)
{
    // Opened before there is any pane to hear of it, so the pane has to read the layout when it
    // first takes its compact form.
    HarnessPanels::shared().open(Panel::terminal, current().id);
    HarnessPaneView& view = pane({900, 700});
    settle(view);
    EXPECT_TRUE(view.isCompact());
    ASSERT_TRUE(sheet(view)) << "the layout holds the terminal open, so the screen shows it";
    EXPECT_NE(sheet(view)->findChild<HarnessTerminalPanel*>(), nullptr);
    // Goes through the wide form and back, to show that a sheet raised at the start follows the
    // width like one raised later.
    resizePane(view, 1500);
    settle(view);
    EXPECT_FALSE(sheet(view));
    resizePane(view, 900);
    settle(view);
    EXPECT_TRUE(sheet(view));
}

// The project on another view has no session pane: a panel an agent opens meanwhile is on screen when the
// Agent view comes back, and the agent's list says so.
TEST_F(SessionPane, APanelAnAgentOpensWhileThePaneIsAwayIsShownWhenItReturns)
{
    pane({862, 700});
    settle(*panes.back());
    ASSERT_TRUE(panes.back()->isCompact());
    // Destroying the pane leaves the project without one, so the command that follows can change
    // only the stored layout.
    panes.clear();
    const auto perform = [&](const char* command) {
        QFuture<Json> answer = PanelBridge::perform(QString::fromLatin1(command),
            {{"_project", uuidText(project.id)}, {"name", "threads"}});
        // Waiting comes before result(), which would block this thread until the answer was there.
        EXPECT_TRUE(test::waitUntil([&] { return answer.isFinished(); }));
        return answer.result();
    };
    const Json opened = perform("open");
    // The default of false makes an answer that lacks the key fail as well.
    EXPECT_EQ(opened.value("open", false), true) << opened.dump();

    HarnessPaneView& back = pane({862, 700});
    settle(back);
    ASSERT_TRUE(sheet(back)) << "the panel the layout holds open is on screen";
    EXPECT_EQ(back.compactPanel(), Panel::threads);
    EXPECT_TRUE(sheet(back)->findChild<ThreadPanel*>()->isVisible());
    const Json listed = perform("list");
    // Stays false if the list has no entry of that name, so a missing panel fails the same way as
    // a closed one.
    bool listedOpen = false;
    for (const Json& entry : listed.value("panels", Json::array()))
        if (entry.value("name", "") == "threads")
            listedOpen = entry.value("open", false);
    EXPECT_TRUE(listedOpen) << listed.dump();
}

TEST_F(SessionPane, TheThreadViewIsTheSameAcrossTheCompactAndExpandedForms)
{
    current().appendItem(HarnessItem("u1", Kind::user, "hello"));
    HarnessPaneView& view = pane({1320, 700});
    settle(view);
    HarnessThreadView* thread = view.threadView();
    HarnessChatView* chat = thread->chatView();
    resizePane(view, 800);
    settle(view);
    EXPECT_TRUE(view.isCompact());
    // Compares the objects, not their contents. A view built anew for the other form could look
    // the same and still have lost its scroll place or a half-typed message.
    EXPECT_EQ(view.threadView(), thread);
    EXPECT_EQ(thread->chatView(), chat);
}

TEST_F(SessionPane, APaneOnScreenWhenItsConversationsCloseGoesWithoutTouchingThem)
{
    // A quit closes the conversations before the windows go: the pane is then hidden and deleted.
    current().appendItem(HarnessItem("u1", Kind::user, "hello"));
    HarnessPaneView& view = pane();
    settle(view);
    // The composer has to be visible at this point, so that deleting the pane really goes through
    // hiding a box whose conversation is already gone.
    ASSERT_TRUE(view.threadView()->composer()->isVisible());
    HarnessSession::closeAll();
    ASSERT_TRUE(HarnessSession::conversations(project.id).empty());
    // A use of a gone conversation here is what the address sanitizer reports.
    panes.clear();
}

TEST_F(SessionPane, TheTasksCardCountsOpenTasksAndOpensAsTheCardItself)
{
    TaskStore::delays() = {};
    TaskStore& tasks = test::answeredStore(project);
    const QString phase = tasks.addPhase(QStringLiteral("Work"));
    // One task is done, one blocked and one still to do. A blocked task counts as open, so the
    // card starts at 2.
    tasks.setStatus(TaskStatus::done, *tasks.addTask(phase, QStringLiteral("Done")));
    tasks.setStatus(TaskStatus::blocked, *tasks.addTask(phase, QStringLiteral("Blocked")));
    tasks.addTask(phase, QStringLiteral("To do"));
    // The same steps run in the wide and in the compact form. The first pane still exists during
    // the second round, as the fixture keeps both.
    for (const QSize size : {QSize(1320, 780), QSize(900, 700)}) {
        HarnessPaneView& view = pane(size);
        settle(view);
        PanelCard* folded = nullptr;
        // A pane can hold more than one card with this id, so the one visible in the present form
        // is picked.
        for (PanelCard* card : view.findChildren<PanelCard*>())
            if (card->face().id == QLatin1String("tasks") && card->isVisibleTo(&view))
                folded = card;
        ASSERT_TRUE(folded) << size.width();
        EXPECT_EQ(folded->countText(), "2") << size.width();
        EXPECT_EQ(folded->values().help, "Open Tasks");
        // T1.3 is the third task of the first phase, the one to do. Marking it done takes the
        // count from 2 to 1, and the text is read without settling because it has to follow at
        // once.
        tasks.setStatus(TaskStatus::done, QStringLiteral("T1.3"));
        EXPECT_EQ(folded->countText(), "1") << "follows the board as it changes";
        // Put back so that the second size starts from a count of 2 again.
        tasks.setStatus(TaskStatus::todo, QStringLiteral("T1.3"));
        QTest::mouseClick(folded, Qt::LeftButton, {}, folded->rect().center());
        settle(view);
        EXPECT_TRUE(layout().open.contains(Panel::tasks));
        EXPECT_TRUE(view.findChild<HarnessTasksPanel*>()) << size.width();
        // Closed again, so that the next round also finds the card folded.
        HarnessPanels::shared().setOpen(Panel::tasks, false, current().id);
        settle(view);
    }
    // The store is kept by project id outside the fixture, so the test drops it when it is done.
    TaskStore::forget(project.id);
}
