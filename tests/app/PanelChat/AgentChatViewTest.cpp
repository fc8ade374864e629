// A panel chat on screen, driven by keys and clicks over a chat fed scripted
// engine lines: its rows, the approval card, the composer and the view.

#include "tests/app/PanelChat/PanelChatFixture.h"

#include "app/Views/PanelChat/AgentChatView.h"
#include "app/Views/PanelChat/PanelChatRows.h"
#include "app/Views/PanelChat/ProjectMention.h"
#include "app/Views/Transcript/MarkdownText.h"
#include "core/Agent/AgentPolicy.h"
#include "tests/support/PaintCount.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QAbstractButton>
#include <QLabel>
#include <QApplication>
#include <QVariantAnimation>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace mirovanti;
using namespace mirovanti::test;
using Role = AgentMessage::Role;

namespace {

// Drives real widgets: views from show() are exposed on screen, then typed into and clicked, while
// the chats behind them get scripted engine lines. Keys and clicks go into the chat or the
// approval queue, and the tests read the result back from the chat, the queue's futures and the
// widgets. The approval queue, the store and the effects setting are shared by the whole process.
// TearDown therefore destroys the views first and then empties the queue, so that no request
// reaches the next test.
class AgentChatViewTest : public PanelChatFixture {
protected:
    void TearDown() override
    {
        // Goes first: the views hold references to their chats and follow the approval queue, so
        // they must be gone before either is cleared away.
        views.clear();
        AgentPolicy& policy = AgentPolicy::shared();
        // Denies the front request until none is left. The queue is a shared object that outlives
        // the test, and a leftover request would appear on the next test's cards.
        while (policy.pending())
            policy.resolve(policy.pending()->id, false);
        PanelChatFixture::TearDown();
    }

    // The view belongs to the fixture and lives until TearDown. The chat must outlive it, since
    // the view is built on a reference.
    AgentChatView& show(AgentChat& chat, QSize size = {360, 560})
    {
        views.push_back(std::make_unique<AgentChatView>(chat, TintColor::blue));
        AgentChatView& view = *views.back();
        view.resize(size);
        view.show();
        // An expectation, because ASSERT macros return without a value and cannot be used in a
        // function that returns a reference.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        return view;
    }

    // A failed assertion leaves only this helper, not the calling test, so the caller carries on
    // with the click undone.
    static void click(QAbstractButton* button)
    {
        ASSERT_TRUE(button);
        // Events sent by QTest would reach a hidden button as well, so visibility is checked
        // first; the person could not have clicked it.
        ASSERT_TRUE(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }

    // Types into the composer with real key events.
    static void type(AgentChatView& view, const QString& text)
    {
        view.field()->setFocus();
        QTest::keyClicks(view.field(), text);
    }

    static QStringList names(const std::vector<Project>& projects)
    {
        QStringList out;
        for (const Project& project : projects)
            out << project.name;
        return out;
    }

    // Pointers, so that the references show() returned stay valid when the vector grows and moves
    // its elements.
    std::vector<std::unique_ptr<AgentChatView>> views;
};

AgentMessage::Step step(const QString& summary, const QString& detail)
{
    return {QUuid::createUuid(), summary, detail};
}

} // namespace

TEST_F(AgentChatViewTest, RowsShowStepsFoldedAndOnlyRepliesInMarkdown)
{
    // The headline is the last step's summary with a capital first letter, or "Working" without
    // steps. The badge counts the steps but stays empty for none and for one: two steps give "Read
    // z.md" and "2".
    const struct {
        std::vector<AgentMessage::Step> steps;
        QString headline;
        QString badge;
    } cases[] = {
        {{step("checking git", "git status")}, "Checking git", ""},
        {{step("checking git", "git status"), step("read z.md", "Read")}, "Read z.md", "2"},
        {{}, "Working", ""},
    };
    for (const auto& one : cases) {
        StepsRow row {QColor(Qt::blue)};
        row.setSteps(one.steps);
        EXPECT_EQ(row.shownHeadline(), one.headline);
        EXPECT_EQ(StepsRow::headline(one.steps), one.headline);
        EXPECT_EQ(row.shownBadge(), one.badge);
    }

    AgentChat& chat = scripted(AgentChat::Context::computer());
    // The same marks are used in the question, the answer and the error, so the row checks below
    // show that the role alone decides whether Markdown is applied.
    chat.ask(QStringLiteral("**x** please"));
    turns.feed(ClaudeLines::tool("t1", "Bash", {{"command", "git status"}}));
    turns.feed(ClaudeLines::tool("t2", "Read", {{"file_path", "/p/docs/z.md"}}));
    turns.feed(ClaudeLines::says("m1", "Done **x**"));
    turns.feed(ClaudeLines::tool("t3", "Bash", {{"command", "ls"}}));
    turns.feed(ClaudeLines::stderrNote("**x** failed"));
    turns.feed(ClaudeLines::done());
    AgentChatView& view = show(chat);
    const std::vector<MessageRow*> rows = view.rows();
    // The question, two tool calls in one row, the answer, the ls call in a row of its own, and
    // the error. The answer between the tool calls is what splits the steps.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0]->role(), Role::user);
    EXPECT_EQ(rows[0]->shownText(), "**x** please") << "the person's words as typed";
    EXPECT_FALSE(rows[0]->markdown());
    ASSERT_TRUE(rows[2]->markdown());
    EXPECT_EQ(rows[2]->markdown()->parsedBlocks().size(), 1);
    EXPECT_EQ(rows[4]->role(), Role::error);
    EXPECT_EQ(rows[4]->shownText(), "**x** failed");
    EXPECT_FALSE(rows[4]->markdown());

    StepsRow* first = rows[1]->steps();
    StepsRow* second = rows[3]->steps();
    // steps() is null for a row of another role, so both are checked before use.
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->shownHeadline(), "Read z.md");
    EXPECT_EQ(first->shownBadge(), "2");
    click(first->header());
    EXPECT_TRUE(first->isExpanded());
    EXPECT_EQ(first->shownSummaries(), (QStringList {"checking git", "read z.md"})) << "as stored";
    EXPECT_FALSE(second->isExpanded()) << "the other steps row stays folded";
    click(first->header());
    EXPECT_FALSE(first->isExpanded());
    // Folding empties the list of shown steps again, so an empty list is how a folded row reads
    // here.
    EXPECT_TRUE(first->shownSummaries().isEmpty());
}

TEST_F(AgentChatViewTest, DetailsAreCutAtWrappedLinesAtTheRowsWidth)
{
    // One source line long enough to wrap many times at a narrow row.
    QStringList words;
    // Makes 60 words of 349 characters in all, spaces included, and no line break. Cutting by
    // source lines would leave the text whole.
    for (int word = 0; word < 60; ++word)
        words << QStringLiteral("arg%1").arg(word);
    const QString detail = words.join(QLatin1Char(' '));
    // Lines as laid out: the height the text needs at the label's inner width, divided by the line
    // spacing. The integer division drops a partial line.
    const auto wrappedLines = [](const QLabel* label) {
        return label->heightForWidth(label->contentsRect().width()) / QFontMetrics(label->font()).lineSpacing();
    };

    StepsRow row {QColor(Qt::blue)};
    row.setSteps({step("running it", detail)});
    row.resize(260, 400);
    row.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
    click(row.header());
    // Lets the layout give the new label its width. The text is cut to that width, so measuring
    // any earlier could use a wrong one.
    QApplication::processEvents();
    const auto* shown = row.findChild<QLabel*>(QStringLiteral("detail"));
    ASSERT_TRUE(shown);
    ASSERT_EQ(row.shownDetails().size(), 1);
    EXPECT_TRUE(row.shownDetails()[0].endsWith(QChar(0x2026))) << row.shownDetails()[0].toStdString();
    EXPECT_LE(wrappedLines(shown), 4) << "four lines as wrapped, not four source lines";
    // The lower bound catches a cut that is too eager, such as one made for a narrower width than
    // the row has.
    EXPECT_GE(wrappedLines(shown), 3);
    row.resize(4000, 400);
    QApplication::processEvents();
    // The cut is made again from the stored detail and not from the shortened text, or the full
    // wording could not come back.
    EXPECT_EQ(row.shownDetails()[0], detail) << "a wide row has room for it all";

    ApprovalCard card;
    // The second argument is the number of requests waiting behind this one.
    card.setRequest({QUuid::createUuid(), QStringLiteral("Run it"), detail}, 0);
    card.resize(260, 300);
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    QApplication::processEvents();
    EXPECT_TRUE(card.shownDetail().endsWith(QChar(0x2026)));
    // A third of 349 characters is 116, so the card may show at most 115, the ellipsis included.
    EXPECT_LT(card.shownDetail().size(), detail.size() / 3) << "two wrapped lines on the card";
}

TEST_F(AgentChatViewTest, TheApprovalCardAnswersTheSharedQueueFromEveryView)
{
    // The setting belongs to the whole application, so the old value is kept and put back at the
    // end.
    const bool effects = QApplication::isEffectEnabled(Qt::UI_General);
    QApplication::setEffectEnabled(Qt::UI_General, false); // the card at once: its motion is tested on its own
    AgentPolicy& policy = AgentPolicy::shared();
    AgentChatView& one = show(AgentChat::chat(AgentChat::Context::computer()));
    AgentChatView& other = show(AgentChat::chat(AgentChat::Context::pane(AppSection::browser())));
    EXPECT_FALSE(one.approvalCard()->isVisible());

    // The future stays unfinished until someone answers, which lets the test tell a pending
    // request from one that was denied.
    QFuture<bool> first = policy.requestApproval(QStringLiteral("Click Pay"), QStringLiteral("shop.test — button Pay"));
    EXPECT_TRUE(one.approvalCard()->isVisible());
    EXPECT_EQ(one.approvalCard()->shownWaiting(), "");
    EXPECT_EQ(one.approvalCard()->shownSummary(), "Click Pay");
    EXPECT_EQ(one.approvalCard()->shownDetail(), "shop.test — button Pay");
    QFuture<bool> second = policy.requestApproval(QStringLiteral("Send the mail"), QString());
    QFuture<bool> third = policy.requestApproval(QStringLiteral("Delete the draft"), QString());
    // The request on show is not counted: three are queued, so two are waiting.
    EXPECT_EQ(one.approvalCard()->shownWaiting(), "+2 waiting");
    EXPECT_EQ(other.approvalCard()->shownSummary(), "Click Pay") << "the same request in every view";

    // Answers the front request only. The queue then moves on, and both views show the next one
    // without being told by each other.
    click(one.approvalCard()->allowButton());
    ASSERT_TRUE(first.isFinished());
    EXPECT_TRUE(first.result());
    EXPECT_EQ(other.approvalCard()->shownSummary(), "Send the mail") << "gone from the other view too";
    click(other.approvalCard()->denyButton());
    ASSERT_TRUE(second.isFinished());
    EXPECT_FALSE(second.result());

    // Shown for one request, clicked after another took its place: nothing happens.
    const QFuture<bool> fourth = policy.requestApproval(QStringLiteral("Archive it"), QString());
    const QUuid shownFor = one.approvalCard()->requestID();
    // An id that is not the one on the card is ignored, so the third request stays open.
    one.approvalCard()->decide(QUuid::createUuid(), true);
    EXPECT_FALSE(third.isFinished());
    // Settles the third request past the card, and the fourth takes its place there.
    policy.resolve(shownFor, false); // timed out
    EXPECT_EQ(one.approvalCard()->shownSummary(), "Archive it");
    // The card now stands for the fourth request while the answer carries the third's id.
    // Comparing ids is what keeps a slow click from approving something the person has not read.
    one.approvalCard()->decide(shownFor, true);
    EXPECT_FALSE(fourth.isFinished()) << "a late answer for the old request leaves the new one";
    click(one.approvalCard()->allowButton());
    EXPECT_TRUE(fourth.isFinished());
    // With the queue empty the card goes in every view, also in the one that was not clicked.
    EXPECT_FALSE(one.approvalCard()->isVisible());
    EXPECT_FALSE(other.approvalCard()->isVisible());
    QApplication::setEffectEnabled(Qt::UI_General, effects);
}

TEST_F(AgentChatViewTest, TheApprovalCardRisesAndFadesInAndOutUnlessMotionIsReduced)
{
    const bool effects = QApplication::isEffectEnabled(Qt::UI_General);
    QApplication::setEffectEnabled(Qt::UI_General, true);
    AgentPolicy& policy = AgentPolicy::shared();
    AgentChatView& view = show(AgentChat::chat(AgentChat::Context::computer()));
    QVariantAnimation* motion = view.approvalMotion();
    // Jumps the animation to its end, so the test does not wait for it in real time.
    const auto finish = [motion] { motion->setCurrentTime(motion->duration()); };

    QFuture<bool> asked = policy.requestApproval(QStringLiteral("Click Pay"), QStringLiteral("shop.test"));
    ASSERT_EQ(motion->state(), QAbstractAnimation::Running) << "the card comes in moving";
    // Set by hand to the middle. No events are processed before the checks, so the clock cannot
    // move it on.
    motion->setCurrentTime(motion->duration() / 2);
    // The card has its full height from the start. The slot around it is what grows, so the card's
    // height is the target to measure the slot against.
    const int full = view.approvalCard()->height();
    EXPECT_GT(view.approvalSlot()->height(), 0);
    EXPECT_LT(view.approvalSlot()->height(), full) << "part of the way up";
    EXPECT_GT(view.approvalShown(), 0);
    EXPECT_LT(view.approvalShown(), 1) << "half faded in";
    finish();
    EXPECT_EQ(view.approvalShown(), 1);
    EXPECT_EQ(view.approvalSlot()->height(), full);
    EXPECT_TRUE(view.approvalCard()->isVisible());

    click(view.approvalCard()->allowButton());
    ASSERT_TRUE(asked.isFinished());
    ASSERT_EQ(motion->state(), QAbstractAnimation::Running) << "and leaves moving";
    EXPECT_TRUE(view.approvalCard()->isVisible()) << "still on its way out";
    // The queue is already empty here, so the card has to keep the answered request's text until
    // it is out of sight.
    EXPECT_EQ(view.approvalCard()->shownSummary(), "Click Pay") << "showing what it asked";
    finish();
    EXPECT_FALSE(view.approvalSlot()->isVisible());

    // Less motion: the card is there at once and gone at once.
    QApplication::setEffectEnabled(Qt::UI_General, false);
    QFuture<bool> again = policy.requestApproval(QStringLiteral("Send the mail"), QString());
    EXPECT_NE(motion->state(), QAbstractAnimation::Running);
    EXPECT_TRUE(view.approvalCard()->isVisible());
    EXPECT_EQ(view.approvalShown(), 1);
    // Without motion the slot must take its final height directly, since there are no animation
    // steps to bring it there.
    EXPECT_EQ(view.approvalSlot()->height(), view.approvalCard()->height());
    click(view.approvalCard()->denyButton());
    EXPECT_NE(motion->state(), QAbstractAnimation::Running);
    EXPECT_FALSE(view.approvalSlot()->isVisible());
    QApplication::setEffectEnabled(Qt::UI_General, effects);
}

TEST_F(AgentChatViewTest, TheComposerSendsStopsAttachesAndCompletesMentionsOnlyForTheManager)
{
    // Outside the manager chat "@" opens nothing and Return sends.
    AgentChat& computer = scripted(AgentChat::Context::computer());
    AgentChatView& plain = show(computer);
    type(plain, QStringLiteral("Ask @al"));
    EXPECT_FALSE(plain.mentionList());
    QTest::keyClick(plain.field(), Qt::Key_Return);
    // Return was not caught by a mention list, and the text went out unchanged, with the "@" as an
    // ordinary character.
    ASSERT_EQ(turns.started.size(), 1u);
    EXPECT_EQ(turns.started[0].initialPrompt, "Ask @al");
    EXPECT_TRUE(plain.field()->toPlainText().isEmpty());

    // While running: Stop with an empty draft ends the run.
    EXPECT_TRUE(plain.sendButton()->isEnabled());
    EXPECT_EQ(plain.sendButton()->toolTip(), "Stop the agent");
    type(plain, QStringLiteral("more"));
    QTest::keyClick(plain.field(), Qt::Key_Return);
    EXPECT_EQ(computer.draft(), "more") << "nothing is sent while the agent works";
    // With the draft empty the button means Stop again. It is one button for both uses, and its
    // tooltip tells which applies.
    computer.setDraft(QString());
    click(plain.sendButton());
    EXPECT_FALSE(computer.isRunning());
    EXPECT_FALSE(plain.thinkingRow()->isVisible());
    EXPECT_EQ(plain.sendButton()->toolTip(), "Send");

    // Spaces disable Send; line breaks enable it and send nothing.
    type(plain, QStringLiteral("   "));
    EXPECT_FALSE(plain.sendButton()->isEnabled());
    computer.setDraft(QStringLiteral("\n\n"));
    EXPECT_TRUE(plain.sendButton()->isEnabled());
    // Counted before the click, since the messages of the stopped run are still in the chat.
    const size_t count = computer.messages().size();
    click(plain.sendButton());
    EXPECT_EQ(computer.messages().size(), count);

    // Attaching puts the path in the draft.
    plain.chooseImage = [] { return std::optional<QString>(QStringLiteral("/home/me/shot.png")); };
    computer.setDraft(QStringLiteral("Look at this"));
    click(plain.attachButton());
    // The path goes on a line of its own after existing text. In an empty draft it stands alone,
    // with no line break in front.
    EXPECT_EQ(computer.draft(), "Look at this\n/home/me/shot.png");
    computer.setDraft(QString());
    click(plain.attachButton());
    EXPECT_EQ(computer.draft(), "/home/me/shot.png");

    // The manager chat completes project mentions.
    std::vector<Project> listed;
    for (const char* name : {"Alpha", "Beta app", "Alphabet", "foo"}) {
        Project project;
        project.id = QUuid::createUuid();
        project.name = QString::fromUtf8(name);
        project.path = dir.filePath(project.name);
        listed.push_back(project);
    }
    // Replaces the stored projects, so the lists below hold just these four, in this order.
    store->setProjects(listed);
    AgentChat& manager = scripted(AgentChat::Context::manager());
    AgentChatView& view = show(manager);
    type(view, QStringLiteral("@al"));
    // Matching ignores case: "al" finds Alpha and Alphabet, but neither "Beta app" nor "foo".
    EXPECT_EQ(names(view.mentions()), (QStringList {"Alpha", "Alphabet"}));
    ASSERT_TRUE(view.mentionList());
    manager.setDraft(QString());
    type(view, QStringLiteral("Fix the build in @alp"));
    // The list takes Return first. "@alp" matches Alpha and Alphabet, and the first row is
    // selected, so the term becomes "@Alpha " and the space after it ends the term.
    QTest::keyClick(view.field(), Qt::Key_Return);
    EXPECT_EQ(manager.draft(), "Fix the build in @Alpha ");
    EXPECT_FALSE(view.mentionList());
    // The one launch is the computer chat's from the start of this test.
    EXPECT_TRUE(turns.started.size() == 1u) << "a completion sends nothing";

    // Escape closes for the term; another letter reopens; back to the term closes again.
    manager.setDraft(QString());
    // Escape is remembered for the term "fo". "foo" is another term and opens the list, and
    // Backspace leads back to the dismissed one.
    type(view, QStringLiteral("@fo"));
    ASSERT_TRUE(view.mentionList());
    QTest::keyClick(view.field(), Qt::Key_Escape);
    EXPECT_FALSE(view.mentionList());
    QTest::keyClicks(view.field(), QStringLiteral("o"));
    ASSERT_TRUE(view.mentionList()) << "the term is foo now";
    QTest::keyClick(view.field(), Qt::Key_Backspace);
    EXPECT_FALSE(view.mentionList());

    // Down on the last row wraps to the first.
    manager.setDraft(QString());
    type(view, QStringLiteral("@"));
    ASSERT_TRUE(view.mentionList());
    // A bare "@" is an empty term and lists all projects.
    EXPECT_EQ(view.mentionList()->projects().size(), 4u);
    // The selection starts at row 0, so three presses reach row 3, the last of four. One more
    // wraps to 0, and Up from there wraps back to 3.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(view.field(), Qt::Key_Down);
    EXPECT_EQ(view.mentionList()->selection(), 3);
    QTest::keyClick(view.field(), Qt::Key_Down);
    EXPECT_EQ(view.mentionList()->selection(), 0);
    QTest::keyClick(view.field(), Qt::Key_Up);
    EXPECT_EQ(view.mentionList()->selection(), 3);

    // An "@" inside a mail address opens nothing.
    manager.setDraft(QString());
    // The "@" follows a letter, so it does not start a mention, although "al" would match two
    // projects.
    type(view, QStringLiteral("mail me@al"));
    EXPECT_FALSE(view.mentionList());
}

// A long line pasted in one edit grows the composer at once, and a narrower view re-wraps it taller with
// no further edit.
TEST_F(AgentChatViewTest, TheComposerFitsAWrappedLineWithoutAnotherEdit)
{
    AgentChatView& view = show(scripted(AgentChat::Context::computer()));
    const int twoLines = view.field()->height();
    view.field()->setFocus();
    // Six times 30 characters without a line break, so the field can only grow by counting wrapped
    // lines.
    view.field()->insertPlainText(QStringLiteral("open the mail app and read me ").repeated(6));
    // Read directly after the edit, with no events processed in between: the new height must be
    // set during the edit itself.
    const int wrapped = view.field()->height();
    EXPECT_GT(wrapped, twoLines);

    view.resize(240, 560);
    // Waits, because the field gets its narrower width and the new height through layout events
    // after the resize.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.field()->height() > wrapped; }, test::eventTimeoutMs));
}

TEST_F(AgentChatViewTest, TheViewFollowsTheChatAndScrollsOnlyForNewMessages)
{
    // No engine is available at first, so the empty view has a warning to show.
    EngineAvailability::install(panelChatEngines({}));
    AgentChat& idle = AgentChat::chat(AgentChat::Context::planner(project.id));
    AgentChatView& empty = show(idle);
    EXPECT_TRUE(empty.emptyState()->isVisible());
    ASSERT_EQ(empty.exampleButtons().size(), 3);
    EXPECT_FALSE(empty.shownWarning().isEmpty());
    // The warning may have words in front, but it has to end with the resolution's own reason.
    EXPECT_TRUE(empty.shownWarning().endsWith(idle.resolution().message().value_or("No engine available")));
    EXPECT_FALSE(empty.newConversationButton()->isVisible());
    idle.setDraft(QStringLiteral("typed"));
    click(empty.exampleButtons()[1]);
    // An example replaces what was typed and waits in the draft, so the person can still change it
    // before sending.
    EXPECT_EQ(idle.draft(), "Break the selected task into subtasks");
    EXPECT_TRUE(idle.messages().empty()) << "an example is not sent";

    EngineAvailability::install(panelChatEngines({HarnessProvider::claude}));
    AgentChat& chat = scripted(AgentChat::Context::computer());
    // Low enough for the texts fed below to overflow it, since there is nothing to check about
    // scrolling otherwise.
    AgentChatView& view = show(chat, {360, 300});
    EXPECT_EQ(view.shownTitle(), "This Computer");
    chat.ask(QStringLiteral("go"));
    EXPECT_TRUE(view.showsWorking());
    EXPECT_FALSE(view.newConversationButton()->isVisible());
    EXPECT_TRUE(view.thinkingRow()->isVisible());
    turns.feed(ClaudeLines::tool("t1", "Bash", {{"command", "git status"}}));
    EXPECT_EQ(view.thinkingRow()->shownStatus(), "") << "the steps row shows the latest step";
    for (int i = 0; i < 12; ++i)
        turns.feed(ClaudeLines::says(QStringLiteral("m%1").arg(i), QStringLiteral("Line %1 of a long answer").arg(i)));
    QScrollBar* bar = view.transcript()->verticalScrollBar();
    // The maximum has to be above 0: while everything still fits, value and maximum are both 0 and
    // the second condition would hold too early.
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }));
    // Text growing inside the last message leaves the scroll where the person put it.
    bar->setValue(0);
    // A streamed piece of text extends the last message and adds no row, so the view must not pull
    // the person back down.
    turns.feed(QString::fromStdString(Json {{"type", "stream_event"},
                                            {"event", {{"type", "content_block_delta"}, {"index", 0},
                                                       {"delta", {{"type", "text_delta"}, {"text", " and more"}}}}}}
                                          .dump()));
    // Gives a scroll that was put off to the event loop the chance to run, so that the check after
    // it would notice one.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), 0);
    // A tool call after text opens a new steps message, which is what makes the view scroll.
    turns.feed(ClaudeLines::tool("t2", "Read", {{"file_path", "/p/z.md"}}));
    ASSERT_TRUE(waitUntil([&] { return bar->value() == bar->maximum(); })) << "a new message scrolls to the end";
    turns.feed(ClaudeLines::says("late", "Last words"));
    EXPECT_EQ(view.thinkingRow()->shownStatus(), "") << "no step in progress";
    turns.feed(ClaudeLines::done());
    EXPECT_FALSE(view.showsWorking());
    EXPECT_TRUE(view.newConversationButton()->isVisible());
    // The button resets the chat and asks nothing. The view follows by showing its empty state
    // again.
    click(view.newConversationButton());
    EXPECT_TRUE(chat.messages().empty());
    EXPECT_TRUE(view.emptyState()->isVisible());
}

TEST_F(AgentChatViewTest, ASettledChatPaintsNothing)
{
    AgentChat& chat = scripted(AgentChat::Context::computer());
    chat.ask(QStringLiteral("go"));
    turns.feed(ClaudeLines::says("m1", "Here is **the** answer."));
    // The turn has to end before painting is measured, since a chat at work shows its thinking
    // row.
    turns.feed(ClaudeLines::done());
    // Built by hand and not with show(), but still stored in views so that TearDown destroys it.
    views.push_back(std::make_unique<AgentChatView>(chat, TintColor::blue));
    views.back()->resize(360, 480);
    const PaintsAtRest paints = paintsAtRest(*views.back(), 1000);
    EXPECT_EQ(paints.count, 0) << paints.describe().toStdString();
}

TEST_F(AgentChatViewTest, Pictures)
{
    AgentChat& chat = scripted(AgentChat::Context::planner(project.id));
    chat.ask(QStringLiteral("Read the project and plan the work in phases"));
    turns.feed(ClaudeLines::tool("t1", "Bash", {{"command", "git log --oneline | head -20"}}));
    turns.feed(ClaudeLines::tool("t2", "Read", {{"file_path", "/orbit/README.md"}}));
    turns.feed(ClaudeLines::says("m1", "The board now has **three phases**:\n\n- Foundations\n- Views\n- Release"));
    turns.feed(ClaudeLines::tool("t3", "Grep", {{"pattern", "TODO"}}));
    // Long enough to need cutting once its row is unfolded, so the picture shows the ellipsis as
    // well.
    turns.feed(ClaudeLines::tool("t4", "Bash", {{"command", "ls src && grep -rn 'release' docs/ notes/ "
                                                              "scripts/ | sort | uniq -c | sort -rn | head -40 && "
                                                              "git diff --stat origin/main...HEAD -- src docs"}}));
    AgentChatView& view = show(chat, {380, 640});
    // Row 3 is the second steps row, after the question, the first steps and the answer.
    click(view.rows()[3]->steps()->header());
    // Both requests stay unanswered so that the card shows the first and counts the second.
    // TearDown denies them.
    AgentPolicy::shared().requestApproval(QStringLiteral("Push orbit"), QStringLiteral("Push orbit to origin. Branch: main."));
    AgentPolicy::shared().requestApproval(QStringLiteral("Push api"), QString());
    view.approvalMotion()->setCurrentTime(view.approvalMotion()->duration()); // the card all the way in
    type(view, QStringLiteral("And the release?"));
    QCoreApplication::processEvents();
    saveWidgetPictures(view, QStringLiteral("panel-chat"));

    // A chat without messages, so the second picture shows the empty state of a pinned app's pane.
    AgentChatView& empty = show(AgentChat::chat(AgentChat::Context::pane(AppSection::webApp(pinned.id))), {380, 520});
    saveWidgetPictures(empty, QStringLiteral("panel-chat-empty"));
}
