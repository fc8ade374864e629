/*
 * Drives a whole HarnessChatView from its session: a test fills or replays items, lets the view
 * settle, then reads row keys, widgets, geometry and scroll state. Changes to the session reach
 * the rows in a later pass, so settle comes between a change and each check of what is drawn, and
 * widgets are looked up again after a rebuild. The tests cover folded runs of calls, the window of
 * visible rows, following the end, the archive and compaction, notes and recorded engine streams.
 * Some also save pictures of the view.
 */
#include "tests/app/Transcript/TranscriptFixture.h"

#include "app/Harness/Parts/CompactActivity.h"
#include "app/Harness/Threads/ThreadWaitingNotifications.h"
#include "app/Style/SystemStyle.h"
#include "app/Style/ComposerStyle.h"
#include "app/Views/Transcript/DiffBlock.h"
#include "app/Views/Transcript/FoldedLine.h"
#include "app/Views/Transcript/HarnessLargeUserText.h"
#include "app/Views/Transcript/HarnessChatRow.h"
#include "app/Views/Transcript/HarnessCompactCards.h"
#include "app/Views/Transcript/MarkdownText.h"
#include "app/Views/Transcript/NoteLine.h"
#include "app/Views/Transcript/StreamingAssistantTurn.h"
#include "app/Views/Transcript/TranscriptMarks.h"
#include "app/Views/Transcript/TranscriptParts.h"
#include "app/Views/Transcript/TranscriptTurns.h"
#include "core/Session/TurnEndSteps.h"
#include "tests/support/Animations.h"
#include "tests/support/WidgetPicture.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>

using namespace mirovanti;
using namespace mirovanti::test;
using Kind = HarnessItem::Kind;

using ChatView = TranscriptFixture;

namespace {

// The row's widget may be the folded line itself or may wrap it. Returns null for a key without a
// built row, which is also the case for rows far out of view, so callers assert on it.
FoldedLine* foldedRow(HarnessChatView& view, const QString& key)
{
    QWidget* row = view.rowWidget(key);
    if (auto* line = qobject_cast<FoldedLine*>(row))
        return line;
    return row ? row->findChild<FoldedLine*>() : nullptr;
}

// A null widget fails the test but leaves just this helper; the caller goes on, so those that use
// the widget afterwards assert it themselves.
void click(QWidget* widget)
{
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, QRect(QPoint(), widget->size()).center());
}

// Replies with ids made of prefix and number, so n0 is the oldest. Another prefix keeps archived
// rows apart from live ones in the same test.
std::vector<HarnessItem> chatNotes(int count, const QString& prefix = QStringLiteral("n"))
{
    std::vector<HarnessItem> rows;
    for (int n = 0; n < count; ++n)
        rows.push_back(HarnessItem(prefix + QString::number(n), Kind::assistant,
                                   QStringLiteral("Reply number %1, long enough to take a line of its own.").arg(n)));
    return rows;
}

// User rows and replies in turn, t<from> to t<to - 1>: a conversation compaction can cut.
std::vector<HarnessItem> chatTurns(int from, int to)
{
    std::vector<HarnessItem> rows;
    for (int n = from; n < to; ++n)
        rows.push_back(HarnessItem(QStringLiteral("t%1").arg(n), n % 2 ? Kind::assistant : Kind::user,
                                   QStringLiteral("Turn %1 of a long conversation.").arg(n)));
    return rows;
}

} // namespace

TEST_F(ChatView, RecordedConversationShowsItsRowsAsBlocks)
{
    HarnessSession& session = make();
    replay(session, recorded("claude-fix.jsonl"));
    HarnessChatView& view = chat(session);

    // The question the engine is asking is not drawn while it waits.
    EXPECT_EQ(view.rowKeys(), (QStringList {"h1", "h2", "toolu_make", "h3", HarnessChatView::tailKey}));
    // A run of calls is one row under the id of its first call; the other three have no key of
    // their own.
    FoldedLine* run = foldedRow(view, "toolu_make");
    ASSERT_TRUE(run);
    EXPECT_EQ(run->header()->model().countBadge, "4 actions");
    EXPECT_EQ(run->header()->model().step, "make test");
    EXPECT_TRUE(qobject_cast<StreamingAssistantTurn*>(view.rowWidget("h3")));
    // A shown view enters its session here; another test checks that the entry goes with the view.
    EXPECT_EQ(ThreadWaitingNotifications::shared().visibleChats.values(), QList<QUuid> {session.id});
}

TEST_F(ChatView, FoldedRunOpensToShowTheEditDiff)
{
    HarnessSession& session = make();
    replay(session, recorded("claude-fix.jsonl"));
    HarnessChatView& view = chat(session);
    // Taken while closed, to compare after opening.
    const int closedHeight = view.rowRect("toolu_make").height();

    FoldedLine* run = foldedRow(view, "toolu_make");
    click(run->header());
    // The click changes the row's content at once or soon after, but its place in the transcript
    // is worked out in a later pass.
    settle(view);
    ASSERT_TRUE(run->opened());
    EXPECT_GT(view.rowRect("toolu_make").height(), closedHeight) << "the row was laid out again, opened";

    // Each call of the run is its own folded line; the edit opens to its diff.
    FoldedLine* edit = nullptr;
    for (FoldedLine* line : run->opened()->findChildren<FoldedLine*>())
        if (line->model().item().id() == "toolu_edit")
            edit = line;
    // The edit is found by its id rather than by its position, so a longer or shorter recording
    // doesn't pick the wrong call.
    ASSERT_TRUE(edit);
    // The diff doesn't exist before its line is opened; a closed line builds no body.
    EXPECT_FALSE(edit->findChild<DiffBlock*>());
    click(edit->header());
    settle(view);
    auto* diff = edit->findChild<DiffBlock*>();
    ASSERT_TRUE(diff);
    EXPECT_EQ(diff->headerTitle(), "…/proj/src/parser.cpp");
    QStringList contents;
    // Sign and content are kept apart in a shown row; joined, they read like a line of a patch.
    for (const DiffBlock::ShownRow& row : diff->shownRows())
        contents << row.sign + row.content;
    EXPECT_TRUE(contents.contains("+  if (!s || !*s)")) << contents.join('\n').toStdString();
    EXPECT_TRUE(diff->isVisible());

    // The open state belongs to the row: a rebuilt row opens again.
    EXPECT_TRUE(run->isOpen());
    // The index counts session items, not rows. Changing a call inside the run makes its row be
    // built again, so the old pointers must not be used after this.
    session.updateItem(4, [](HarnessItem& item) { item.setResult("All 43 tests passed."); });
    settle(view);
    FoldedLine* rebuilt = foldedRow(view, "toolu_make");
    ASSERT_TRUE(rebuilt);
    EXPECT_TRUE(rebuilt->isOpen());
}

TEST_F(ChatView, AnOpenedWriteShowsTheFilesCodeNotItsJson)
{
    HarnessSession& session = make();
    HarnessItem::Fields fields {.id = "toolu_write", .kind = Kind::tool, .name = "Write", .status = HarnessItem::Status::ok};
    // The two raw strings form one JSON text. Its \n and \" are JSON escapes, which parsing turns
    // into real line breaks and quotes.
    fields.input = Json::parse(R"({"file_path":"/d/artboards/home.tsx",)"
                               R"("content":"export default function Home() {\n  return <h1 className=\"text-4xl\">Hi</h1>;\n}\n"})");
    session.appendItem(HarnessItem(std::move(fields)));
    HarnessChatView& view = chat(session);
    FoldedLine* write = foldedRow(view, "toolu_write");
    ASSERT_TRUE(write);
    click(write->header());
    settle(view);
    auto* code = write->findChild<DiffBlock*>();
    ASSERT_TRUE(code);
    QStringList contents;
    for (const DiffBlock::ShownRow& row : code->shownRows())
        contents << row.sign + row.content;
    // The whole file counts as added, so its lines carry a plus sign.
    EXPECT_TRUE(contents.contains(QStringLiteral("+  return <h1 className=\"text-4xl\">Hi</h1>;")))
        << contents.join('\n').toStdString();
    // A backslash followed by n in a row would mean that the JSON text was shown instead of the
    // parsed content.
    for (const QString& line : contents)
        EXPECT_FALSE(line.contains(QLatin1String("\\n"))) << line.toStdString();
    saveWidgetPictures(view, QStringLiteral("chat-write-opened"));
}

TEST_F(ChatView, ARunCountsAndListsItsCallsWithoutArguments)
{
    const auto call = [](const QString& id, const QString& name, Json input) {
        return HarnessItem(HarnessItem::Fields {.id = id, .kind = Kind::tool, .name = name, .input = std::move(input),
                                                .status = HarnessItem::Status::ok, .result = "done"});
    };
    HarnessSession& session = make();
    // The first and last call have an empty object as input. They must still be counted and listed
    // like the one with a path.
    session.setItems({HarnessItem("u", Kind::user, "Look around"), call("t1", "design_list", Json::object()),
                      call("t2", "design_read", Json {{"path", "artboards/home.tsx"}}),
                      call("t3", "design_lint", Json::object())});
    HarnessChatView& view = chat(session);
    FoldedLine* run = foldedRow(view, "t1");
    ASSERT_TRUE(run);
    EXPECT_EQ(run->header()->model().countBadge, "3 actions");
    click(run->header());
    settle(view);
    ASSERT_TRUE(run->opened());
    QStringList listed;
    // The calls themselves stay closed, so the lines found are the run's own, in their order.
    for (FoldedLine* line : run->opened()->findChildren<FoldedLine*>())
        listed << line->model().item().id();
    EXPECT_EQ(listed, (QStringList {"t1", "t2", "t3"}));
    saveWidgetPictures(view, QStringLiteral("chat-run-without-arguments"));
}

TEST_F(ChatView, ARunIsLiveOnlyAtTheEndOfABusyConversation)
{
    // Finished calls that differ in id and command; being done, they leave no pending call in the
    // run.
    const auto bash = [](const QString& id, const QString& command) {
        HarnessItem::Fields fields {.id = id, .kind = Kind::tool, .name = "Bash", .status = HarnessItem::Status::ok};
        fields.input["command"] = command;
        return HarnessItem(std::move(fields));
    };
    HarnessSession& session = make();
    session.setItems({HarnessItem("u", Kind::user, "Build it"), bash("t1", "make"), bash("t2", "make test")});
    session.setBusy(true);
    HarnessChatView& view = chat(session);
    FoldedLine* run = foldedRow(view, "t1");
    ASSERT_TRUE(run);
    // Live and working are two things: the run is live because it ends a busy conversation, but
    // with both calls done nothing in it is moving.
    EXPECT_TRUE(run->model().isLive());
    EXPECT_FALSE(run->header()->workingMark()) << "no call is pending";

    // This copy grows through the test and is handed over whole each time, the way a session
    // replaces its items.
    std::vector<HarnessItem> rows = session.items();
    rows.push_back(HarnessItem("k", Kind::thinking));
    session.setItems(rows);
    settle(view);
    run = foldedRow(view, "t1");
    ASSERT_TRUE(run);
    // The thought joined the run instead of starting a row, so the run still goes by t1 and takes
    // its title from its last step.
    EXPECT_EQ(run->header()->model().title, "Think");
    EXPECT_TRUE(run->header()->workingMark()) << "a live run that ends in a thought is at work";

    rows.push_back(HarnessItem("a", Kind::assistant, "Built."));
    session.setItems(rows);
    settle(view);
    // The reply closes the run above it, even though the conversation is still busy.
    EXPECT_FALSE(foldedRow(view, "t1")->model().isLive()) << "no longer the last block";
    rows.push_back(bash("t3", "make lint"));
    rows.push_back(bash("t4", "make docs"));
    session.setItems(rows);
    // The new run t3 is the last block, so nothing but the end of the turn can keep it from being
    // live.
    session.setBusy(false);
    settle(view);
    EXPECT_FALSE(foldedRow(view, "t3")->model().isLive()) << "the turn is over";
}

TEST_F(ChatView, AnsweredQuestionShowsAsALabel)
{
    HarnessSession& session = make();
    replay(session, recorded("claude-fix.jsonl"));
    HarnessChatView& view = chat(session);
    EXPECT_FALSE(view.rowKeys().contains("question-req_nulltest"));
    // No value means closed without answers, hence the text about cancelling. The row gets its key
    // from the request, with a prefix.
    session.core().closeUserQuestions(std::nullopt);
    settle(view);
    ASSERT_TRUE(view.rowKeys().contains("question-req_nulltest"));
    QWidget* label = view.rowWidget("question-req_nulltest");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->toolTip(), "Question cancelled");
}

TEST_F(ChatView, RowsThatShowNothingAreCounted)
{
    HarnessSession& session = make();
    // A thought without text, a reply of blanks and a context with empty tags each draw nothing.
    // One line stands for all three, so that the transcript doesn't look empty without a reason.
    session.setItems({HarnessItem("k", Kind::thinking), HarnessItem("a", Kind::assistant, "  "),
                      HarnessItem("c", Kind::context, "<x></x>")});
    HarnessChatView& view = chat(session);
    EXPECT_EQ(view.rowKeys(), (QStringList {HarnessChatView::hiddenRowsKey, HarnessChatView::tailKey}));
    auto* line = qobject_cast<ComposerText*>(view.rowWidget(HarnessChatView::hiddenRowsKey));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text(), "3 rows, none of them showing");
}

TEST_F(ChatView, NewConversationShowsOnlyTheWorkingLineWhileBusy)
{
    HarnessSession& session = make();
    HarnessChatView& view = chat(session);
    // The tail row is there even with no items at all.
    EXPECT_EQ(view.rowKeys(), QStringList {HarnessChatView::tailKey});
    session.setBusy(true);
    settle(view);
    // The status row goes between the last item and the tail.
    EXPECT_EQ(view.rowKeys(), (QStringList {HarnessChatView::statusKey, HarnessChatView::tailKey}));
    EXPECT_TRUE(qobject_cast<WorkingLine*>(view.rowWidget(HarnessChatView::statusKey)));
}

TEST_F(ChatView, EarlierPillRevealsRowsKeepingTheFirstRowInPlace)
{
    HarnessSession& session = make();
    // One row more than the 30 a new view shows, so exactly n0 is left out.
    session.setItems(chatNotes(31));
    HarnessChatView& view = chat(session);
    ASSERT_EQ(view.rowKeys().at(0), HarnessChatView::earlierPillKey);
    auto* pill = qobject_cast<EarlierMessagesPill*>(view.rowWidget(HarnessChatView::earlierPillKey));
    ASSERT_TRUE(pill);
    EXPECT_EQ(pill->text(), "1 earlier message");
    EXPECT_EQ(pill->button()->toolTip(), "Show 1 more");
    EXPECT_EQ(view.rowKeys().at(1), "n1");

    // Scrolled to the top, the pill reveals the hidden row above the first one.
    wheelToTop(view);
    // 14 is the space above the first row, so the view really is at its top before the click.
    ASSERT_EQ(view.rowRect(HarnessChatView::earlierPillKey).top(), 14);
    click(pill->button());
    settle(view);
    // One click widens the window by 20, from 30 to 50. It is a limit and may exceed the 31 rows
    // there are.
    EXPECT_EQ(view.visibleCount(), 50);
    EXPECT_EQ(view.rowKeys().at(0), "n0");
    EXPECT_FALSE(view.rowKeys().contains(HarnessChatView::earlierPillKey));
    // n0 was put in above, and the scroll position moved along by as much, so what was being read
    // doesn't jump.
    EXPECT_EQ(view.rowRect("n1").top(), 0) << "the former first row sits at the top edge";
}

TEST_F(ChatView, WindowGrowsWithNewRowsAndShrinksWithTheTranscript)
{
    HarnessSession& session = make();
    session.setItems(chatNotes(40));
    HarnessChatView& view = chat(session);
    // Ten of the 40 rows stay behind the pill.
    EXPECT_EQ(view.visibleCount(), 30);
    std::vector<HarnessItem> rows = session.items();
    for (int n = 0; n < 5; ++n)
        rows.push_back(HarnessItem(QStringLiteral("m%1").arg(n), Kind::note, "more"));
    session.setItems(rows);
    settle(view);
    // 30 and the five new rows. Without this growth each new row would push the oldest visible one
    // out, and the text would move under the reader.
    EXPECT_EQ(view.visibleCount(), 35) << "every new row stays in the window";
    session.setItems(chatNotes(12));
    settle(view);
    EXPECT_EQ(view.visibleCount(), 30) << "never below 30";
    session.setClaudeSessionID(QStringLiteral("another-session"));
    settle(view);
    EXPECT_EQ(view.visibleCount(), 30);
}

TEST_F(ChatView, FollowsTheEndUntilThePersonScrollsUp)
{
    HarnessSession& session = make();
    session.setItems(chatNotes(40));
    HarnessChatView& view = chat(session);
    EXPECT_TRUE(view.follow().isFollowing);
    // Two separate facts: whether the view wants to stay at the end, and whether it is there now.
    EXPECT_TRUE(view.measurements().isAtEnd());

    // Streaming at the end keeps the end in view.
    session.setBusy(true);
    std::vector<HarnessItem> rows = session.items();
    rows.push_back(HarnessItem("live", Kind::assistant, "Working on it"));
    session.setItems(rows);
    // Twenty changes in a row without settling between them; the view may take them together, but
    // has to end up at the end of the full text.
    for (int n = 0; n < 20; ++n)
        session.updateItem(session.items().size() - 1,
                           [](HarnessItem& item) { item.appendText(u" and a few more words to fill a line"); });
    settle(view);
    // The result isn't used because the next line reports a failure.
    waitUntil([&] { return view.measurements().isAtEnd(); });
    EXPECT_TRUE(view.measurements().isAtEnd());
    EXPECT_FALSE(view.showsBackToEnd()) << "following a busy conversation";

    // A wheel movement up lets go; new text no longer moves the view.
    wheel(view, 240);
    // Positive wheel values turn up, towards older rows.
    EXPECT_FALSE(view.follow().isFollowing);
    EXPECT_TRUE(view.showsBackToEnd());
    // The place is measured in the viewport, so an equal rectangle means that neither the scroll
    // position nor the rows above have moved.
    const QRect before = view.rowRect("n30");
    session.updateItem(session.items().size() - 1, [](HarnessItem& item) { item.appendText(u"\n\nMore text."); });
    settle(view);
    EXPECT_EQ(view.rowRect("n30"), before);

    // Scrolling back down to the end takes hold again.
    for (int n = 0; n < 20 && !view.measurements().isAtEnd(); ++n)
        wheel(view, -240);
    EXPECT_TRUE(view.measurements().isAtEnd());
    EXPECT_TRUE(view.follow().isFollowing);
}

TEST_F(ChatView, AMessageOfThePersonResumesFollowingAndTheButtonBringsTheEndBack)
{
    HarnessSession& session = make();
    session.setItems(chatNotes(40));
    HarnessChatView& view = chat(session);
    // Leaves the end first; otherwise following would already be on and the user row would prove
    // nothing.
    wheel(view, 600);
    ASSERT_FALSE(view.follow().isFollowing);

    // An assistant row does not bring the view back; a user row does.
    std::vector<HarnessItem> rows = session.items();
    rows.push_back(HarnessItem("late", Kind::assistant, "late reply"));
    session.setItems(rows);
    settle(view);
    EXPECT_FALSE(view.follow().isFollowing);
    // The late reply lengthens the transcript below while the view stays where it is.
    EXPECT_FALSE(view.measurements().isAtEnd());
    rows.push_back(HarnessItem("ask", Kind::user, "And now?"));
    session.setItems(rows);
    settle(view);
    EXPECT_TRUE(view.follow().isFollowing);
    EXPECT_TRUE(view.measurements().isAtEnd());

    // Scrolled away once more, so that this time the button alone brings the end back.
    wheel(view, 600);
    ASSERT_TRUE(view.showsBackToEnd());
    ASSERT_TRUE(waitForAnimations(view)); // the button fades in
    click(view.backToEndButton());
    settle(view);
    EXPECT_TRUE(view.follow().isFollowing);
    EXPECT_TRUE(view.measurements().isAtEnd());
}

TEST_F(ChatView, AWheelOverAnOpenedResultScrollsTheTranscript)
{
    HarnessSession& session = make();
    std::vector<HarnessItem> rows = chatNotes(30);
    HarnessItem::Fields fields {.id = "cat", .kind = Kind::tool, .name = "Bash", .status = HarnessItem::Status::ok};
    fields.input["command"] = "cat build.log";
    // 200 lines are far more than a block shows at its greatest height.
    for (int n = 0; n < 200; ++n)
        fields.result += QStringLiteral("line %1 of the build log\n").arg(n);
    rows.push_back(HarnessItem(std::move(fields)));
    session.setItems(rows);
    HarnessChatView& view = chat(session);
    FoldedLine* line = foldedRow(view, "cat");
    ASSERT_TRUE(line);
    click(line->header());
    settle(view);
    const auto blocks = line->findChildren<TranscriptTextBlock*>();
    ASSERT_EQ(blocks.size(), 2) << "the arguments, then the result";
    // The result's block is the last child; the first holds the command.
    TranscriptTextBlock* block = blocks.back();
    ASSERT_EQ(block->height(), TranscriptTextBlock::maxHeight) << "a long result is cut at the block's height";
    // The wheel turns below start from the end, so the downward one has nowhere to go and shows
    // who took it.
    ASSERT_TRUE(waitUntil([&] { return view.measurements().isAtEnd(); }));

    // Turned down over the block, the wheel is the transcript's, which is at its end already.
    const auto overBlock = [&] { return block->mapTo(view.viewport(), block->rect().center()); };
    const QWidget* shown = block->findChild<QLabel*>();
    ASSERT_TRUE(shown);
    wheel(view, -240, Qt::NoScrollPhase, overBlock());
    // The text's origin inside the block is still 0, 0. The place under the pointer is worked out
    // anew for each turn, as scrolling moves the block.
    EXPECT_EQ(shown->mapTo(block, QPoint()), QPoint()) << "the block does not scroll its text up and down";
    EXPECT_TRUE(view.follow().lastScrollWasDown);

    // Read after the downward turn, so just the upward one is measured.
    const int before = view.verticalScrollBar()->value();
    wheel(view, 240, Qt::NoScrollPhase, overBlock());
    // The transcript moved although the pointer was over the block, and that counts as letting go
    // like a turn anywhere else.
    EXPECT_LT(view.verticalScrollBar()->value(), before);
    EXPECT_FALSE(view.follow().isFollowing);
}

TEST_F(ChatView, CoastingAtTheEndDoesNotLetGo)
{
    HarnessSession& session = make();
    session.setItems(chatNotes(40));
    HarnessChatView& view = chat(session);
    ASSERT_TRUE(view.measurements().isAtEnd());
    // The same upward direction that lets go elsewhere, but marked as momentum: the movement that
    // runs on after the fingers have left, not a new wish of the person.
    wheel(view, 30, Qt::ScrollMomentum);
    EXPECT_TRUE(view.follow().isFollowing);
}

TEST_F(ChatView, OnlyTheStreamingRowIsLaidOutAgain)
{
    HarnessSession& session = make();
    replay(session, recorded("claude-fix.jsonl"));
    session.setBusy(true);
    session.appendItem(HarnessItem("reply", Kind::assistant, "Adding"));
    HarnessChatView& view = chat(session);
    // Drops the counts from the first layout, so that the changes below stand alone.
    view.resetRowUpdates();
    // Settling within the loop gives each piece of text a layout pass of its own; otherwise one
    // pass could hide needless work on other rows.
    for (int n = 0; n < 30; ++n) {
        session.updateItem(session.items().size() - 1, [](HarnessItem& item) { item.appendText(u" a test"); });
        settle(view);
    }
    EXPECT_EQ(view.rowUpdates().keys(), QStringList {"reply"});
    auto* reply = qobject_cast<StreamingAssistantTurn*>(view.rowWidget("reply"));
    ASSERT_TRUE(reply);
    // The streamed text may appear a little after the item has it, so the test waits for the
    // widget to catch up.
    waitUntil([&] { return reply->turn()->text() == session.items().back().text(); });
    EXPECT_EQ(reply->turn()->text(), session.items().back().text());
}

TEST_F(ChatView, LongTranscriptsBuildOnlyTheRowsInView)
{
    HarnessSession& session = make();
    HarnessChatView& view = chat(session);
    // Set after the view is open, unlike in the other tests, so all 3000 count as new rows and
    // none goes behind the pill.
    session.setItems(chatNotes(3000));
    settle(view);
    EXPECT_EQ(view.visibleCount(), 3000) << "rows added while the view is open all show";
    // The rows and the tail.
    EXPECT_EQ(view.rowKeys().size(), 3001);
    // Keys exist for all rows, widgets just for those near the viewport. The bound leaves room for
    // a margin around the view, but not for a share of the 3000.
    EXPECT_LT(view.builtRowCount(), 120);
    EXPECT_TRUE(view.measurements().isAtEnd());
    EXPECT_TRUE(view.rowWidget("n2999"));
    EXPECT_FALSE(view.rowWidget("n0"));

    // After the jump to the other end n0 has a widget, and the count is still small, so rows left
    // behind are released.
    wheelToTop(view);
    EXPECT_TRUE(view.rowWidget("n0"));
    EXPECT_EQ(view.rowRect("n0").top(), 14);
    EXPECT_LT(view.builtRowCount(), 120);
}

TEST_F(ChatView, TheEarlierMessagesPillPagesTheArchive)
{
    HarnessSession& session = make();
    // The archive holds e0 to e499, apart from the five live rows.
    archiveRows(session, chatNotes(500, QStringLiteral("e")));
    session.setItems(chatNotes(5));
    HarnessChatView& view = chat(session);
    auto* pill = qobject_cast<EarlierMessagesPill*>(view.rowWidget(HarnessChatView::earlierPillKey));
    ASSERT_TRUE(pill);
    // All five live rows fit the window, so the pill counts archived rows alone.
    EXPECT_EQ(pill->text(), "500 earlier messages");
    EXPECT_EQ(view.rowKeys().at(1), "n0");

    click(pill->button());
    // One click loads a page of 60 from the archive, which takes time: e440 to e499. That leaves
    // 440, and the first key after the pill is e440.
    ASSERT_TRUE(waitUntil([&] { return session.archive().earlierItems.size() == 60; }));
    settle(view);
    EXPECT_EQ(view.rowKeys().at(1), "e440") << "the newest archived rows come in above the live ones";
    // The old pill may be gone after the rebuild, so it is looked up again.
    pill = qobject_cast<EarlierMessagesPill*>(view.rowWidget(HarnessChatView::earlierPillKey));
    ASSERT_TRUE(pill);
    EXPECT_EQ(pill->text(), "440 earlier messages");
}

TEST_F(ChatView, TheCompactionOfferCompactsTheConversation)
{
    HarnessSession& session = make();
    // Long enough for the offer to show above the rows.
    session.setItems(chatTurns(0, 500));
    HarnessChatView& view = chat(session);
    auto* offer = qobject_cast<CompactOfferCard*>(view.rowWidget(HarnessChatView::compactOfferKey));
    ASSERT_TRUE(offer);
    ASSERT_TRUE(offer->compactButton()->isEnabled());
    saveWidgetPictures(view, QStringLiteral("chat-compaction-offer"));

    click(offer->compactButton());
    // Compaction keeps the newest 120 rows, t380 to t499, and archives the other 380.
    ASSERT_TRUE(waitUntil([&] { return session.items().size() == 120; }));
    // The shared activity still lists the session for a moment after the items are cut; waiting
    // for both keeps the offer from being checked too early.
    ASSERT_TRUE(waitUntil([&] { return !CompactActivity::shared().compacting().contains(session.id); }));
    settle(view);
    EXPECT_FALSE(view.rowKeys().contains(HarnessChatView::compactOfferKey)) << "nothing left to offer";
    EXPECT_EQ(view.rowKeys().at(0), HarnessChatView::earlierConversationKey);
    auto* block = qobject_cast<EarlierConversationBlock*>(view.rowWidget(HarnessChatView::earlierConversationKey));
    ASSERT_TRUE(block);
    EXPECT_EQ(block->showEarlierButton()->text(), "Show 60 earlier");
    wheelToTop(view);
    saveWidgetPictures(view, QStringLiteral("chat-compacted"));

    click(block->showEarlierButton());
    ASSERT_TRUE(waitUntil([&] { return session.archive().earlierItems.size() == 60; }));
    settle(view);
    // The page holds the newest 60 of the 380 archived rows, so it starts at t320. Key 0 is the
    // block above it.
    EXPECT_EQ(view.rowKeys().at(1), "t320");
    click(block->collapseButton());
    settle(view);
    // Collapsing drops the loaded rows from memory, not from the archive, so there is still more
    // to load.
    EXPECT_TRUE(session.archive().earlierItems.empty());
    EXPECT_TRUE(session.archive().hasMoreEarlier);

    // Long again: offered again, and "Later" puts the offer off.
    std::vector<HarnessItem> grown = session.items();
    // The range is a temporary that lives until the loop ends, so its rows can be moved out. The
    // 280 new turns bring the 120 kept ones to 400.
    for (HarnessItem& row : chatTurns(500, 780))
        grown.push_back(std::move(row));
    session.setItems(grown);
    settle(view);
    offer = qobject_cast<CompactOfferCard*>(view.rowWidget(HarnessChatView::compactOfferKey));
    ASSERT_TRUE(offer);
    click(offer->laterButton());
    settle(view);
    EXPECT_FALSE(view.rowKeys().contains(HarnessChatView::compactOfferKey));
}

TEST_F(ChatView, NotesAndPastedTextsShowInTheTranscript)
{
    // The line count below is grouped as 2,000 under this locale. The default holds for the whole
    // process, so the end of the test sets it back to C.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    HarnessSession& session = make();
    HarnessItem failed("n2", Kind::note, QStringLiteral("The engine stopped: exit status 1"));
    failed.setIsError(true);
    QString log;
    // Each line ends in a break, also the last; counted as a line of its own, the empty rest would
    // make 2,001.
    for (int n = 0; n < 2000; ++n)
        log += QStringLiteral("request %1 served\n").arg(n);
    session.setItems({note("n1", QStringLiteral("Turn finished in 42 s")), failed, HarnessItem("u1", Kind::user, log)});
    HarnessChatView& view = chat(session);

    // Notes draw in their own colours, not the text colour of the scroll area.
    const auto shownColor = [&](const QString& key) {
        auto* label = view.rowWidget(key)->findChild<QLabel*>();
        return label ? label->palette().color(label->foregroundRole()) : QColor();
    };
    const QPalette colors = view.palette();
    // An ordinary note is the secondary label colour at 65 percent; the one marked as an error
    // takes the system red.
    EXPECT_EQ(shownColor("n1"), withOpacity(labelColor(LabelLevel::secondary, colors), 0.65));
    EXPECT_EQ(shownColor("n2"), systemColor(TintColor::red, colors));

    // A pasted log is one header line until it is opened by a click.
    auto* pasted = view.rowWidget("u1")->findChild<HarnessLargeUserText*>();
    ASSERT_TRUE(pasted);
    // A long text is prepared after its widget is made, and the header can't tell the number of
    // lines before that.
    ASSERT_TRUE(waitUntil([&] { return pasted->isPrepared(); }));
    settle(view);
    EXPECT_EQ(pasted->headerTitle(), "Pasted text \u00b7 2,000 lines")
        << "the message's own text, without its last line break";
    // The header must not be squeezed below the height it needs while the row is this low.
    EXPECT_GE(pasted->header()->height(), pasted->header()->sizeHint().height());
    const int closedHeight = view.rowRect("u1").height();
    EXPECT_LT(closedHeight, 60);
    click(pasted->header());
    settle(view);
    EXPECT_TRUE(pasted->isExpanded());
    // The new height reaches the transcript some time after the expanding, so the test waits for
    // it rather than reading it once.
    EXPECT_TRUE(waitUntil([&] { return view.rowRect("u1").height() > closedHeight + 100; }))
        << "the opened page is laid out in the transcript";
    // The text is paged, and the first page starts with the log's first line.
    EXPECT_TRUE(pasted->pageText().startsWith("request 0 served\n"));
    click(pasted->nextButton());
    // The number of pages isn't part of what is checked here.
    EXPECT_TRUE(pasted->pagerText().startsWith("2 / "));
    QLocale::setDefault(QLocale::c());
}

TEST_F(ChatView, SignInNotesOfferTheSignInWhenThePromptIsGiven)
{
    HarnessSession& session = make();
    // Nothing but its text marks this note as one about signing in; it has the kind and the error
    // flag of any failed note.
    HarnessItem note("n1", Kind::note,
                     QStringLiteral("Not signed in \u2014 sign in to the CLI, then send again: open https://example.com/x"));
    note.setIsError(true);
    session.setItems({note});
    HarnessChatView& view = chat(session);
    auto* plain = view.rowWidget("n1")->findChild<NoteLine*>();
    ASSERT_TRUE(plain);
    // Without a prompt there is nothing to start, so the note stays plain text.
    EXPECT_TRUE(qobject_cast<QLabel*>(plain->content()));

    int started = 0;
    // The prompt comes after the row was built, so setting it has to rebuild the row as a card.
    // Its engine and host names make up the button's text.
    view.setEngineSignInPrompt(EngineSignInPrompt {"Claude", "devbox", [&] { ++started; }});
    settle(view);
    auto* card = view.rowWidget("n1")->findChild<EngineSignInNoteCard*>();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->signInButton()->text(), "Sign in to Claude on devbox");
    click(card->signInButton());
    EXPECT_EQ(started, 1);
    // The full message is in the card from the start but hidden until asked for.
    EXPECT_FALSE(card->detailsText()->isVisible());
    click(card->detailsButton());
    settle(view);
    EXPECT_TRUE(card->detailsText()->isVisible());
    // The address in the message is replaced by a placeholder, while the words around it stay as
    // they were.
    EXPECT_EQ(card->detailsText()->text(),
              "Not signed in \u2014 sign in to the CLI, then send again: open [sign-in link]");
    EXPECT_EQ(card->detailsButton()->text(), "Hide details");
}

TEST_F(ChatView, ReachingTheEndTrimsEarlierRowsTo200)
{
    HarnessSession& session = make();
    session.setItems(chatNotes(40));
    archiveRows(session, chatNotes(900, QStringLiteral("e")));
    // Three pages of 60 and one of 21 make 201, one above the limit of 200. Each page is finished
    // before the next is asked for.
    for (int n = 0; n < 4; ++n) {
        QFuture<void> page = session.loadEarlier(n < 3 ? 60 : 21);
        ASSERT_TRUE(waitUntil([&] { return page.isFinished(); }));
    }
    ASSERT_EQ(session.archive().earlierItems.size(), 201u);
    HarnessChatView& view = chat(session);
    // Rows are trimmed on reaching the end, so the view has to leave it first.
    wheel(view, 1200);
    ASSERT_FALSE(view.measurements().isAtEnd());
    for (int n = 0; n < 40 && !view.measurements().isAtEnd(); ++n)
        wheel(view, -1200);
    ASSERT_TRUE(view.measurements().isAtEnd());
    settle(view);
    EXPECT_EQ(session.archive().earlierItems.size(), 200u);
    // The archive has e0 to e899. The newest 200 start at e700, so the one row dropped is e699.
    EXPECT_EQ(session.archive().earlierItems.front().id(), "e700") << "the oldest go";
    // The dropped row is still in the archive and can be loaded again.
    EXPECT_TRUE(session.archive().hasMoreEarlier);

    // Exactly 200: nothing is cut.
    wheel(view, 1200);
    for (int n = 0; n < 40 && !view.measurements().isAtEnd(); ++n)
        wheel(view, -1200);
    EXPECT_EQ(session.archive().earlierItems.size(), 200u);
}

TEST_F(ChatView, TheTranscriptGoesWithItsConversation)
{
    HarnessSession& session = make();
    session.setItems(chatNotes(3));
    // Made by hand instead of through chat, as the view is to go away during the test. The guarded
    // pointer turns null when that happens.
    QPointer<HarnessChatView> view = new HarnessChatView(session, TintColor::blue, 12);
    view->resize(600, 400);
    view->show();
    session.setBusy(true); // a rebuild is queued
    // Destroys the session while the view still has work queued for it; that work must not touch
    // the session any more.
    sessions.clear();
    QApplication::processEvents();
    // Deferred deletes aren't run by processEvents outside a running event loop, so they are sent
    // here by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(view.isNull());
    // A chat that no longer exists must not count as visible, or its notifications would be held
    // back.
    EXPECT_TRUE(ThreadWaitingNotifications::shared().visibleChats.isEmpty());
}

TEST_F(ChatView, WorkingLineSaysWhatTheRetryCarriesUntilTheStreamComesBack)
{
    HarnessSession& session = make();
    HarnessChatView& view = chat(session);
    session.setBusy(true);
    // Recorded from claude answered with 429 and retry-after: the retry notice, the echo, the stream's start.
    const QStringList lines = fixtureLines(QStringLiteral("session/retry/retry-before-text.jsonl"));
    session.core().ingest(lines[1]);
    settle(view);
    auto* line = qobject_cast<WorkingLine*>(view.rowWidget(HarnessChatView::statusKey));
    ASSERT_TRUE(line);
    // The seconds left depend on the moment of asking, so the text is compared before and after
    // that number.
    EXPECT_TRUE(line->label().startsWith(QStringLiteral("Retrying — attempt 1, in "))) << line->label().toStdString();
    EXPECT_TRUE(line->label().endsWith(QStringLiteral(" s · rate limited"))) << line->label().toStdString();

    // The echo and the stream's start come in together, and after them the same widget is back to
    // its usual label.
    session.core().ingest(lines[2]);
    session.core().ingest(lines[3]);
    settle(view);
    EXPECT_EQ(line->label(), "working");
}

TEST_F(ChatView, WorkingLineSaysCodexReconnectsAndLeavesNoRowOnceTheTurnGoesOn)
{
    HarnessSession& session = make();
    session.appendItem(HarnessItem(QStringLiteral("turn-1"), Kind::user, QStringLiteral("Say hello")));
    HarnessChatView& view = chat(session, {560, 220});
    session.setBusy(true);
    // Recorded from codex whose Responses stream was cut twice before the answer.
    const QStringList lines = fixtureLines(QStringLiteral("session/retry/codex-reconnected.jsonl"));
    // The first five lines reach up to the second cut, so the line shows the later attempt rather
    // than the first.
    for (qsizetype at = 0; at < 5; ++at)
        session.core().ingest(lines[at]);
    settle(view);
    auto* line = qobject_cast<WorkingLine*>(view.rowWidget(HarnessChatView::statusKey));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->label(), QStringLiteral("Reconnecting — attempt 2 of 5"));
    saveWidgetPictures(view, QStringLiteral("chat-codex-reconnecting"));

    // The rest of the recording has the answer. The reconnecting was just a state of the working
    // line, so no error row may remain from it.
    for (qsizetype at = 5; at < lines.size(); ++at)
        session.core().ingest(lines[at]);
    settle(view);
    EXPECT_NE(session.enginePhase(), SessionEnginePhase::retrying);
    for (const HarnessItem& row : session.items())
        EXPECT_FALSE(row.isError()) << row.text().toStdString();
    // The answer is the last item, with no note after it.
    EXPECT_EQ(session.items().back().kind(), Kind::assistant);
}

// Recorded from claude stopped while its Bash call printed a line a second.
TEST_F(ChatView, AStoppedCallIsNeitherRedNorOpened)
{
    HarnessSession& session = make();
    session.appendItem(HarnessItem(QStringLiteral("turn-1"), Kind::user, QStringLiteral("Print lines")));
    HarnessChatView& view = chat(session, {560, 200});
    session.setBusy(true);
    // Set before the recorded lines arrive, in the order of a real stop, so that the call's broken
    // end is taken for the person's wish.
    session.setStopRequested(true);
    replay(session, fixtureLines(QStringLiteral("session/retry/stopped-tool.jsonl")));
    session.appendItem(HarnessItem({.id = "stopped", .kind = Kind::note, .text = "Stopped"}));
    session.setBusy(false);
    settle(view);
    FoldedLine* call = foldedRow(view, "toolu_8e06b480a7fd49c69c472871");
    ASSERT_TRUE(call);
    // A failed call would be red, as the test of a cut off call below shows; a stopped one keeps
    // another colour and stays closed.
    EXPECT_NE(call->header()->model().color, TintColor::red);
    EXPECT_FALSE(call->isOpen());
    saveWidgetPictures(view, QStringLiteral("chat-stopped-call"));
}

// A call still running when the program quit is read back cut off: closed and
// opened it is red and says "Interrupted", alone or in a run of calls.
TEST_F(ChatView, ACallCutOffByAQuitReadsInterruptedInRedClosedAndOpened)
{
    // The command is the same for each call; status and printed text tell them apart.
    const auto call = [](const QString& id, HarnessItem::Status status, const QString& result) {
        HarnessItem::Fields fields {.id = id, .kind = Kind::tool, .name = "Bash", .status = status, .result = result};
        fields.input["command"] = "npm test";
        return HarnessItem(std::move(fields));
    };
    HarnessSession& session = make();
    // Goes through restoreTranscript and not setItems, since reading back is what turns a pending
    // call into one cut off. The reply in the middle keeps the first call alone and makes a run of
    // the other two.
    session.restoreTranscript({HarnessItem("u", Kind::user, "Run the tests"),
                               call("alone", HarnessItem::Status::pending, "PASS parser\n"),
                               HarnessItem("between", Kind::assistant, "And once more with the linter."),
                               call("done", HarnessItem::Status::ok, "clean"),
                               call("cut", HarnessItem::Status::pending, QString())});
    HarnessChatView& view = chat(session, {560, 420});
    const QColor red = systemColor(TintColor::red, view.palette());

    FoldedLine* alone = foldedRow(view, "alone");
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->header()->model().color, TintColor::red) << "closed, it is not drawn as done";
    FoldedLine* run = foldedRow(view, "done");
    ASSERT_TRUE(run);
    // In the closed run the cut off call counts as failed, while the finished one doesn't.
    EXPECT_EQ(run->header()->model().failedBadge, "1 failed");
    click(alone->header());
    click(run->header());
    settle(view);
    FoldedLine* cut = nullptr;
    // Looked for inside the opened run, where each call has its own line.
    for (FoldedLine* line : run->opened()->findChildren<FoldedLine*>())
        if (line->model().item().id() == "cut")
            cut = line;
    ASSERT_TRUE(cut);
    // Within the run the call shows the same red as the one that stands alone.
    EXPECT_EQ(cut->header()->model().color, TintColor::red);
    click(cut->header());
    settle(view);

    // The first call had printed something, which is kept, with the word on the next line and no
    // blank line between. The second had printed nothing, so the word stands alone.
    for (const auto& [line, reads] : {std::pair {alone, "PASS parser\nInterrupted"}, std::pair {cut, "Interrupted"}}) {
        SCOPED_TRACE(reads);
        const auto blocks = line->findChildren<TranscriptTextBlock*>();
        ASSERT_FALSE(blocks.empty());
        // The arguments come first, so the last block is the result.
        TranscriptTextBlock* result = blocks.back();
        EXPECT_EQ(result->text(), reads);
        auto* text = result->findChild<QLabel*>();
        ASSERT_TRUE(text);
        // The colour is read from the label's own palette, the one the text is drawn with.
        EXPECT_EQ(text->palette().color(QPalette::WindowText), red) << "opened, it says so in red";
    }
    saveWidgetPictures(view, QStringLiteral("chat-call-cut-by-quit"));
}

// A worker's result as its opener's conversation receives it: the card names
// the thread and shows the result, not the words meant for the engine.
TEST_F(ChatView, AWorkersResultCardNamesTheThreadAndLeavesOutTheEnginesInstructions)
{
    HarnessSession& session = make();
    // Built by the function that makes the real messages, so the card is tested against their
    // form. The guidance block and the report's path are meant for the engine.
    const QString message = TurnEndSteps::threadMessage(
        QStringLiteral("worker-completion"), QUuid::createUuid(),
        QStringLiteral("Worker result: completed. The login form keeps its state now.\nFull structured report: "
                       "/tmp/report.json\n<worker-guidance>\nThe person opened this thread themselves, not you."
                       "\n</worker-guidance>"),
        QStringLiteral("Fix the login form"));
    session.appendItem(HarnessItem(QStringLiteral("completion"), Kind::context, message));
    // The row is narrow and low, sized for the saved picture.
    HarnessChatView& view = chat(session, {560, 200});
    auto* card = view.rowWidget(QStringLiteral("completion"))->findChild<ThreadMessageTurn*>();
    ASSERT_TRUE(card);
    const QStringList labels = [&] {
        QStringList texts;
        // Collects the small labels of the card; the result itself is in the body.
        for (const ComposerText* label : card->findChildren<ComposerText*>())
            texts << label->text();
        return texts;
    }();
    EXPECT_TRUE(labels.contains(QStringLiteral("Fix the login form"))) << labels.join(" | ").toStdString();
    // The kind of message is an internal word and must not stand where the thread's title belongs.
    EXPECT_FALSE(labels.contains(QStringLiteral("worker-completion")));
    EXPECT_FALSE(card->body()->text().contains(QStringLiteral("opened this thread themselves")));
    EXPECT_TRUE(card->body()->text().contains(QStringLiteral("The login form keeps its state now.")));
    // The line naming the report goes as well, although it lies outside the guidance block.
    EXPECT_FALSE(card->body()->text().contains(QStringLiteral("/tmp/report.json")));
    saveWidgetPictures(view, QStringLiteral("chat-worker-result"));
}

TEST_F(ChatView, AFailedModelCallEndsTheTurnWithItsErrorNote)
{
    HarnessSession& session = make();
    session.appendItem(HarnessItem(QStringLiteral("turn-1"), Kind::user, QStringLiteral("Say hello")));
    HarnessChatView& view = chat(session);
    session.setBusy(true);
    // Recorded from claude when every attempt got a 500.
    replay(session, fixtureLines(QStringLiteral("session/retry/failing.jsonl")));
    settle(view);
    EXPECT_EQ(session.enginePhase(), SessionEnginePhase::failed);
    // Nothing in the test sets busy to false after the replay: the recorded end of the turn does
    // it.
    EXPECT_FALSE(session.isBusy());
    // The user's message and one note. The failed attempts before the last leave no rows of their
    // own.
    ASSERT_EQ(session.items().size(), 2u);
    EXPECT_EQ(session.items()[1].kind(), Kind::note);
    EXPECT_TRUE(session.items()[1].isError());
    EXPECT_TRUE(session.items()[1].text().startsWith(QStringLiteral("API Error: 500 Internal server error.")));
    // The note isn't just in the session but has a row in the view.
    EXPECT_TRUE(view.rowKeys().contains(session.items()[1].id()));
}

// Opened in a column as narrow as a design chat's, a call's command and its refusal wrap
// inside their cards; only a word longer than the card takes it sideways, and it scrolls.
TEST_F(ChatView, AnOpenedCallWrapsItsTextInANarrowColumn)
{
    HarnessSession& session = make();
    // A failed call with a long command and a long refusal; both have spaces to break at.
    HarnessItem::Fields refused {.id = "refused", .kind = Kind::tool, .name = "Bash",
                                 .status = HarnessItem::Status::error, .isError = true};
    refused.input["command"] = "cd /work/project && npm run build -- --filter=@acme/web --verbose 2>&1 | tee build.log";
    refused.result = QStringLiteral("Permission to use Bash with command cd /work/project && npm run build has been "
                                    "denied because it reaches outside the design folder.");
    HarnessItem::Fields read {.id = "read", .kind = Kind::tool, .name = "Read", .status = HarnessItem::Status::ok};
    // A long path without spaces, which still has to wrap inside the card.
    read.input["file_path"] = "/work/project/artboards/components/marketing/PricingTableWithToggle.tsx";
    // One long word without a place to break, so this is the text that has to run past the card.
    read.result = QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855e3b0c44298fc1c149afb");
    // A reply between them, so each call is a line of its own.
    session.setItems({HarnessItem(std::move(refused)), HarnessItem("between", Kind::assistant, "Reading it instead."),
                      HarnessItem(std::move(read))});
    HarnessChatView& view = chat(session, {280, 560});
    // Both calls are opened before the view settles, so one layout pass covers them.
    for (const char* key : {"refused", "read"}) {
        FoldedLine* line = foldedRow(view, QString::fromLatin1(key));
        ASSERT_TRUE(line) << key;
        click(line->header());
    }
    settle(view);
    saveWidgetPictures(view, QStringLiteral("transcript-narrow-opened-calls"));

    // Names a call, one of its two text blocks and whether its text is wider than the card. Block
    // 0 has the arguments, block 1 the result.
    struct Case {
        const char* row;
        int block;
        bool sideways;
    };
    for (const Case& c : {Case {"refused", 0, false}, Case {"refused", 1, false}, Case {"read", 0, false},
                          Case {"read", 1, true}}) {
        SCOPED_TRACE(std::string(c.row) + " " + std::to_string(c.block));
        const auto blocks = foldedRow(view, QString::fromLatin1(c.row))->findChildren<TranscriptTextBlock*>();
        ASSERT_EQ(blocks.size(), 2);
        TranscriptTextBlock* block = blocks.at(c.block);
        // The block's place in viewport coordinates, to compare with the column's width.
        const QRect inView(block->mapTo(view.viewport(), QPoint()), block->size());
        EXPECT_LE(inView.right(), view.viewport()->width()) << "the card keeps inside the column";
        QLabel* text = block->findChild<QLabel*>();
        ASSERT_TRUE(text);
        // The block is as high as its text needs at that width, so nothing is cut off below.
        EXPECT_EQ(block->height(), text->heightForWidth(text->width())) << "every line shows";
        if (!c.sideways) {
            EXPECT_LE(text->width(), block->width()) << "the lines wrap inside the card";
            continue;
        }
        // A turn sideways over the card brings the rest of the long word into view.
        EXPECT_GT(text->width(), block->width());
        const QPoint at = block->mapTo(view.viewport(), block->rect().center());
        // The event goes to the innermost widget under the point, as a real wheel turn would, so
        // it has to find its own way up to the block.
        QWidget* under = view.viewport()->childAt(at);
        ASSERT_TRUE(under);
        // The pixel delta is zero and the angle is sideways, -240 with no vertical part, so the
        // transcript has no reason to scroll up or down.
        QWheelEvent turn(under->mapFrom(view.viewport(), QPointF(at)), view.viewport()->mapToGlobal(QPointF(at)),
                         QPoint(0, 0), QPoint(-240, 0), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // Marks the event as coming from the window system, which Qt tells apart from events sent
        // by the program.
        QSpontaneKeyEvent::setSpontaneous(&turn);
        qApp->notify(under, &turn);
        // The label has moved left inside its block, which uncovers the end of the word.
        EXPECT_LT(text->mapTo(block, QPoint()).x(), 0);
    }
}
