// The desktop agent panel's card over the computer chat fed scripted engine
// rows: the header's status and account, the transcript with its examples
// and steps, the approval card and the composer, driven by real clicks and keys.

#include "app/Views/AgentPanel/AgentPanelView.h"
#include "app/Agent/MacBridge.h"
#include "app/Models/AppSettings.h"
#include "app/Models/ClaudeProfiles.h"
#include "app/PanelChat/AgentChat.h"
#include "app/PanelChat/AgentChatArchive.h"
#include "app/Views/AgentPanel/AgentPanel.h"
#include "app/Views/AgentPanel/AgentPanelController.h"
#include "app/Views/AgentPanel/AgentPanelTranscript.h"
#include "app/Views/Settings/SettingsPresentation.h"
#include "core/Agent/AgentPolicy.h"
#include "tests/app/AgentPanel/FakeDesktop.h"
#include "app/Views/PanelChat/PanelChatRows.h"
#include "app/Widgets/SpringAnimation.h"
#include "app/Widgets/WorkingRing.h"
#include "core/Foundation/Defaults.h"
#include "tests/support/PaintCount.h"
#include "tests/support/ScriptedPanelChat.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Sign-in states set by hand, as the accounts' checks would publish them.
struct SignedProfiles : ClaudeProfiles {
    using ClaudeProfiles::ClaudeProfiles;
    using ClaudeProfiles::setSignInState;
};

// Runs each test against the shared controller, the panel it opens and the card inside it.
// FakeDesktop stands in for the pointer and the edge strip, and ScriptedTurns plays the engine.
// SetUp() leaves the panel open with its card at rest, so a test can act at once: it clicks or
// types in the card, feeds engine lines through `turns`, then reads back the card's shown text,
// the chat or the policy. The chat, policy, settings and controller outlive a test, so TearDown()
// clears what would otherwise reach the next one.
class AgentPanelViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Chats in memory and the saved archive both go before chat() is first called below, so
        // the test starts with an empty conversation.
        AgentChat::forgetAll();
        QFile::remove(AgentChatArchive::path());
        // Claude is the one engine on offer, matching the ClaudeLines rows the tests feed.
        // TearDown() installs all three again.
        EngineAvailability::install(panelChatEngines({ HarnessProvider::claude }));
        // The platform has to be in place before install(): makeEdgeTrigger() is what fills
        // `desktop.edge`, which stays null until a trigger is made and is dereferenced below.
        AgentPanelController::shared().setPlatform(desktop.platform());
        turns.attach(chat());
        AgentPanelController::shared().install();
        // Out by the pointer, the card settled in place.
        desktop.pointer = QPoint(1439, 450);
        // FakeEdge never notices the pointer itself, so the test reports the entry by hand. The
        // pointer set above is in the last column of the 1440-wide screen, halfway down its 900
        // rows.
        desktop.edge->entered();
        ASSERT_TRUE(AgentPanelController::shared().isOpen());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel()));
        // The card moves while it slides in, so positions and clicks are reliable only once it has
        // stopped; the next line checks that it came to rest at its place.
        ASSERT_TRUE(waitUntil([&] { return !view()->isSliding(); }));
        ASSERT_EQ(view()->pos(), panel()->cardRect().topLeft());
    }

    void TearDown() override
    {
        // The fake platform's functions capture `desktop`, a member of this fixture, so the
        // controller must let go of them before the fixture is destroyed.
        AgentPanelController::shared().setPlatform(AgentPanelController::desktop());
        MacBridge::Activity::shared().setCurrent(QString());
        AgentPolicy& policy = AgentPolicy::shared();
        // Answering one request brings up the next in the queue, so pending() is asked afresh each
        // round until nothing waits. False refuses the request.
        while (policy.pending())
            policy.resolve(policy.pending()->id, false);
        // An empty name stands for the default account.
        AppSettings::shared().setMacAgentProfileName(QString());
        AgentChat::forgetAll();
        EngineAvailability::install(
            panelChatEngines({ HarnessProvider::claude, HarnessProvider::codex, HarnessProvider::gemini }));
    }

    static AgentChat& chat() { return AgentChat::chat(AgentChat::Context::computer()); }
    static AgentPanel* panel() { return AgentPanelController::shared().panel(); }
    // The card is looked up on each call, not kept, because a test may uninstall and install the
    // controller and so get another card. The cast is unchecked and relies on the panel's card
    // being an AgentPanelView.
    static AgentPanelView* view() { return static_cast<AgentPanelView*>(panel()->card()); }

    // A turn with a step and a reply, ended.
    void converse()
    {
        // Adds three messages in all: the question, a row of steps and the reply.
        chat().ask(QStringLiteral("Open the mail"));
        turns.feed(ClaudeLines::tool("t1", "Bash", { { "command", "open -a Mail" } }));
        turns.feed(ClaudeLines::says("m1", "Mail is **open**."));
        turns.feed(ClaudeLines::done());
    }

    FakeDesktop desktop;
    ScriptedTurns turns;
};

} // namespace

// Calls the static statusLine() directly, so it needs no panel and no fixture.
TEST(AgentPanelViewStatus, TheActivityComesFirstThenTheStepThenTheTurnThenTheMode)
{
    using Mode = AgentPolicy::Mode;
    struct Case {
        QString activity;
        std::optional<QString> step;
        bool running;
        Mode mode;
        QString shown;
    };
    // Each of the first four rows lacks what decided the row before it. An activity wins over a
    // step and gains an ellipsis; a step is shown as it stands; a running turn with neither reads
    // "Thinking…"; with no turn, the mode chooses between "Ready" and "Read only".
    for (const Case& row : {
             Case { "Looking at the screen", QStringLiteral("Running git status"), true, Mode::guarded,
                 "Looking at the screen…" },
             Case { "", QStringLiteral("Running git status"), true, Mode::guarded, "Running git status" },
             Case { "", std::nullopt, true, Mode::guarded, "Thinking…" },
             Case { "", std::nullopt, false, Mode::unrestricted, "Ready" },
             Case { "", std::nullopt, false, Mode::readOnly, "Read only" },
         })
        EXPECT_EQ(AgentPanelView::statusLine(row.activity, row.step, row.running, row.mode), row.shown);
}

TEST_F(AgentPanelViewTest, TheHeaderShowsTheComputerAndWhatTheAgentIsDoing)
{
    EXPECT_EQ(view()->shownTitle(), "This Computer");
    EXPECT_EQ(view()->shownStatus(), "Ready");
    chat().ask(QStringLiteral("Open the mail"));
    EXPECT_EQ(view()->shownStatus(), "Thinking…");
    MacBridge::Activity::shared().setCurrent(QStringLiteral("Looking at the screen"));
    EXPECT_EQ(view()->shownStatus(), "Looking at the screen…");
    // The activity outranks the state of the turn, so it is emptied before the turn ends;
    // otherwise it would still be the text shown.
    MacBridge::Activity::shared().setCurrent(QString());
    turns.feed(ClaudeLines::done());
    EXPECT_EQ(view()->shownStatus(), "Ready");

    // isOpen() is false straight after the click, with no wait for the card to finish sliding out.
    QTest::mouseClick(view()->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(AgentPanelController::shared().isOpen());
}

TEST_F(AgentPanelViewTest, AnEmptyChatInvitesWithThreeExamplesThatFillTheDraftWithoutSending)
{
    AgentPanelTranscript* transcript = view()->transcript();
    EXPECT_EQ(transcript->shownInvitation(), "Ask for anything on this computer.");
    const QList<QAbstractButton*> examples = transcript->exampleButtons();
    // The count is asserted, not just expected, because the lines below index into the list.
    ASSERT_EQ(examples.size(), 3);
    EXPECT_EQ(AgentPanelTranscript::exampleSymbols(), (QStringList { "tablecells", "envelope", "moon" }));
    EXPECT_EQ(examples[0]->text(), chat().examples()[0]);

    // The click writes to the chat's draft and the composer shows that draft, so both ends are
    // compared with the same example. The panel also counts as engaged, as it does after a click
    // in the composer.
    QTest::mouseClick(examples[1], Qt::LeftButton);
    EXPECT_EQ(chat().draft(), chat().examples()[1]);
    EXPECT_TRUE(AgentPanelController::shared().isEngaged());
    EXPECT_TRUE(chat().messages().empty()) << "nothing is sent";
    EXPECT_TRUE(turns.started.empty());
    EXPECT_EQ(view()->composer()->toPlainText(), chat().examples()[1]);
}

TEST_F(AgentPanelViewTest, TheComposerSendsWordsOnlyAndStopsARunningTurn)
{
    QPlainTextEdit* field = view()->composer();
    // A QPlainTextEdit is a scroll area and receives its mouse events on the viewport, so the
    // click goes there and not to the field.
    QTest::mouseClick(field->viewport(), Qt::LeftButton);
    EXPECT_TRUE(field->hasFocus()) << "a click in the card gives the composer the keyboard";
    EXPECT_TRUE(AgentPanelController::shared().isEngaged());

    // Spaces and line breaks: grey and disabled, Return sends nothing.
    QTest::keyClicks(field, QStringLiteral("  "));
    // Shift+Return adds a line break, while plain Return is the key that sends. The field now
    // holds nothing but white space.
    QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_FALSE(view()->sendButton()->isEnabled());
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(turns.started.empty());

    // Without this the white space typed above would lead the draft and the exact comparison below
    // would fail.
    field->clear();
    QTest::keyClicks(field, QStringLiteral("Turn on Do Not Disturb"));
    EXPECT_EQ(chat().draft(), "Turn on Do Not Disturb");
    EXPECT_TRUE(view()->sendButton()->isEnabled());
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(turns.started.size(), 1u);
    EXPECT_TRUE(chat().isRunning());
    EXPECT_TRUE(chat().draft().isEmpty());

    // Running: Stop, enabled with an empty draft, ends the turn and clears the step.
    turns.feed(ClaudeLines::tool("t1", "Bash", { { "command", "ls" } }));
    // A step must be there before the stop; otherwise finding none afterwards would prove nothing.
    ASSERT_TRUE(chat().latestStep().has_value());
    EXPECT_TRUE(view()->showsStop());
    // The same button sends and stops. Sending emptied the draft, which would leave it disabled as
    // Send, so here it is the running turn that keeps it enabled.
    EXPECT_TRUE(view()->sendButton()->isEnabled());
    QTest::mouseClick(view()->sendButton(), Qt::LeftButton);
    EXPECT_FALSE(chat().isRunning());
    EXPECT_FALSE(chat().latestStep().has_value());
    EXPECT_FALSE(view()->showsStop());
}

TEST_F(AgentPanelViewTest, TheMenuStartsOverLooksAtTheScreenAndOpensTheSettings)
{
    QMenu* menu = view()->menu();
    const QList<QAction*> items = menu->actions();
    // The separator is an action too, so three entries and one separator make four. The indexes
    // below depend on this order.
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0]->text(), "New conversation");
    EXPECT_FALSE(items[0]->isEnabled()) << "nothing to start over";
    EXPECT_EQ(items[1]->text(), "Look at the screen");
    EXPECT_TRUE(items[2]->isSeparator());
    EXPECT_EQ(items[3]->text(), "Computer Agent settings…");

    // trigger() runs the action without the menu being opened.
    items[1]->trigger();
    EXPECT_EQ(chat().draft(), "Take a screenshot and tell me what you see.");
    EXPECT_TRUE(turns.started.empty()) << "it does not send";
    EXPECT_TRUE(AgentPanelController::shared().isEngaged());

    converse();
    // `items` was read while the chat was empty, and the menu has not been opened since. The same
    // action therefore has to follow the chat's messages by itself.
    EXPECT_TRUE(items[0]->isEnabled());
    items[0]->trigger();
    EXPECT_TRUE(chat().messages().empty());

    items[3]->trigger();
    EXPECT_EQ(SettingsPresentation::shared().pane(), SettingsPane::macAgent);
}

TEST_F(AgentPanelViewTest, TheAccountPickerStoresTheAccountAndStartsOver)
{
    // The profile goes into the shared store, which outlives the test, so it is removed at the
    // end. `work` is a copy.
    const EngineProfile work = *ClaudeProfiles::shared().addProfile(QStringLiteral("alice"));
    const EngineProfile defaultProfile = ClaudeProfiles::shared().profile(std::nullopt);
    converse();
    ASSERT_FALSE(chat().messages().empty());

    // The default account is already in use, its stored name being empty, so choosing it must not
    // throw the conversation away.
    view()->select(defaultProfile);
    EXPECT_EQ(AppSettings::shared().macAgentProfileName(), "");
    EXPECT_FALSE(chat().messages().empty()) << "the current account changes nothing";

    view()->select(work);
    EXPECT_EQ(AppSettings::shared().macAgentProfileID(), work.id);
    EXPECT_TRUE(chat().messages().empty()) << "another account is another conversation";
    // The initial is the upper-case first letter of the title: "alice" gives "A".
    EXPECT_EQ(view()->shownAccountInitial(), "A");

    // Choosing `work` emptied the chat, so it is filled again; otherwise the reset on the way back
    // to the default account could not be seen.
    converse();
    view()->select(defaultProfile);
    EXPECT_EQ(AppSettings::shared().macAgentProfileName(), "");
    EXPECT_TRUE(chat().messages().empty());

    // Listed with the e-mail only once signed in with one.
    EXPECT_EQ(AgentPanelView::title(work, ClaudeProfiles::shared()), "alice");
    ClaudeProfiles::shared().remove(work.id);
}

TEST(AgentPanelViewAccounts, AProfileIsListedWithItsEMailOnlyWhenSignedInWithOne)
{
    // A store of its own keeps these profiles out of the shared ones. It is cleared before use, in
    // case an earlier run left something, and again at the end.
    Defaults store(QStringLiteral("test.agentPanelProfiles"));
    test::clearDefaults(store);
    // SignedProfiles makes setSignInState() callable here. It is declared before the card built
    // over it, so it outlives that card.
    SignedProfiles profiles(store);
    const EngineProfile work = *profiles.addProfile(QStringLiteral("work"));
    using State = ClaudeSignInState;
    // The two accounts differ only in the first field, the e-mail, so any difference in title
    // comes from that.
    const ClaudeAccount withMail { QStringLiteral("a@b.c"), QStringLiteral("Max"), std::nullopt, std::nullopt };
    const ClaudeAccount withoutMail { std::nullopt, QStringLiteral("Max"), std::nullopt, std::nullopt };
    EXPECT_EQ(AgentPanelView::title(work, profiles), "work") << "no entry yet";
    const std::vector<std::pair<State, QString>> cases {
        { State::signedIn(withMail), QStringLiteral("work — a@b.c") },
        { State::signedIn(withoutMail), QStringLiteral("work") },
        { State { State::Kind::checking }, QStringLiteral("work") },
        { State { State::Kind::signedOut }, QStringLiteral("work") },
        { State::unknownAfter({}), QStringLiteral("work") },
    };
    for (const auto& [state, title] : cases) {
        profiles.setSignInState(work.id, state);
        EXPECT_EQ(AgentPanelView::title(work, profiles), title) << int(state.kind);
    }

    // The account menu of a card over these profiles lists the same titles.
    AgentPanelView card(AgentPanelController::shared(), AgentChat::chat(AgentChat::Context::computer()),
        AgentPolicy::shared(), AppSettings::shared(), profiles);
    profiles.setSignInState(work.id, State::signedIn(withMail));
    // Emitting the signal by hand gives the card its cue to bring the menu up to date without
    // popping it up.
    Q_EMIT card.accountMenu()->aboutToShow();
    QStringList items;
    for (QAction* action : card.accountMenu()->actions())
        if (!action->isSeparator())
            items << action->text();
    EXPECT_TRUE(items.contains(QStringLiteral("work — a@b.c"))) << items.join(QStringLiteral(" | ")).toStdString();
    test::clearDefaults(store);
}

TEST_F(AgentPanelViewTest, TheThinkingMarksBreatheOnlyWhileATurnRunsAndShows)
{
    // The card made again while the desktop allows motion.
    const bool effects = QApplication::isEffectEnabled(Qt::UI_General);
    // The flag goes back right after install(), so in a run with effects off, the motion seen
    // below depends on what was read while the card was being made.
    QApplication::setEffectEnabled(Qt::UI_General, true);
    AgentPanelController::shared().uninstall();
    AgentPanelController::shared().install();
    QApplication::setEffectEnabled(Qt::UI_General, effects);
    desktop.edge->entered();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel()));
    ASSERT_TRUE(waitUntil([&] { return !view()->isSliding(); }));
    // Fetched after the second install(), since marks taken earlier would belong to the previous
    // card.
    ThinkingRow* marks = view()->thinkingMarks();
    const QList<ActivityMarkView*> dots = marks->findChildren<ActivityMarkView*>();
    ASSERT_EQ(dots.size(), 3);
    // This and `still` are not opposites: with one dot of three moving, both are false. Each check
    // therefore requires the three dots to agree.
    const auto breathing = [&] {
        return std::all_of(dots.begin(), dots.end(), [](auto* dot) { return dot->runningAnimation() != nullptr; });
    };
    const auto still = [&] {
        return std::none_of(dots.begin(), dots.end(), [](auto* dot) { return dot->runningAnimation() != nullptr; });
    };
    // isVisibleTo() asks whether the marks are hidden within the card, whatever the window does.
    // The isVisible() used further down also needs the window to be on screen.
    EXPECT_FALSE(marks->isVisibleTo(view()));
    EXPECT_TRUE(still());

    chat().ask(QStringLiteral("Any unread mail worth reading?"));
    EXPECT_EQ(view()->shownStatus(), "Thinking…");
    EXPECT_TRUE(marks->isVisible());
    EXPECT_TRUE(breathing());
    {
        PaintCounter painting(*panel());
        // Paints are counted per class, so the six are shared by the three dots, two each on
        // average. A single first paint of each dot would give only three.
        EXPECT_TRUE(waitUntil([&] { return painting.paints().byClass.value("mirovanti::ActivityMarkView") >= 6; }))
            << "the marks move";
    }

    // Slid away, the panel's window goes and the marks stop with it.
    AgentPanelController::shared().close(true);
    ASSERT_TRUE(waitUntil([&] { return !panel()->isVisible(); }));
    // The turn is still running here, so it is the hidden window that stops the marks. They start
    // again below without a new question.
    EXPECT_TRUE(still());
    desktop.edge->entered();
    // Both conditions are needed: a card that is not sliding may still be in a hidden panel.
    ASSERT_TRUE(waitUntil([&] { return panel()->isVisible() && !view()->isSliding(); }));
    EXPECT_TRUE(breathing());

    turns.feed(ClaudeLines::says("m1", "Nothing urgent."));
    turns.feed(ClaudeLines::done());
    EXPECT_FALSE(marks->isVisibleTo(view()));
    EXPECT_TRUE(still());
    // With the turn over, the panel must paint nothing at all. An animation left running would
    // show up as a count above zero.
    const PaintsAtRest paints = paintsAtRest(*panel(), 1000);
    EXPECT_EQ(paints.count, 0) << paints.describe().toStdString();
}

TEST_F(AgentPanelViewTest, TheCardSpringsInAndOut)
{
    QList<SpringAnimation*> springs;
    // Only direct children are searched, so springs belonging to widgets inside the card are not
    // mistaken for the card's own slide.
    for (QVariantAnimation* animation : view()->findChildren<QVariantAnimation*>(Qt::FindDirectChildrenOnly))
        if (auto* spring = dynamic_cast<SpringAnimation*>(animation))
            springs << spring;
    ASSERT_EQ(springs.size(), 1);
    EXPECT_EQ(springs[0]->duration(), SpringAnimation::settleTime(0.32, 0.85));
    AgentPanelController::shared().close(true);
    // Checked before the event loop runs on, while the slide has only just begun.
    EXPECT_TRUE(view()->isSliding());
    EXPECT_EQ(springs[0]->state(), QAbstractAnimation::Running);
    ASSERT_TRUE(waitUntil([&] { return !view()->isSliding(); }));
    // cardRect() is the resting place, which SetUp() found the card at, so the slide out moves it
    // 200 to the right of there.
    EXPECT_EQ(view()->pos().x(), panel()->cardRect().left() + 200) << "out by 200 to the right";
}

TEST_F(AgentPanelViewTest, StepsFoldAndANewMessageScrollsToTheEnd)
{
    chat().ask(QStringLiteral("Open the mail"));
    turns.feed(ClaudeLines::tool("t1", "Bash", { { "command", "open -a Mail" } }));
    AgentPanelTranscript* transcript = view()->transcript();
    // Each row reads as its kind, a colon, then the user's words or the number of steps.
    // stepsRow() takes the same index, so row 1 is the steps row after the question.
    ASSERT_EQ(transcript->shownRows(), (QStringList { "user:Open the mail", "steps:1" }));
    PanelStepsRow* steps = transcript->stepsRow(1);
    ASSERT_NE(steps, nullptr);
    EXPECT_EQ(steps->shownLabel(), "1 step");
    turns.feed(ClaudeLines::tool("t2", "Bash", { { "command", "ls" } }));
    turns.feed(ClaudeLines::tool("t3", "Bash", { { "command", "pwd" } }));
    // `steps` was fetched when there was one step. Later tools join that same row, which updates
    // its label in place and stays folded until its header is clicked.
    EXPECT_EQ(steps->shownLabel(), "3 steps");
    EXPECT_TRUE(steps->shownDetails().isEmpty());
    QTest::mouseClick(steps->header(), Qt::LeftButton);
    EXPECT_EQ(steps->shownDetails(), (QStringList { "open -a Mail", "ls", "pwd" }));

    // A long reply: new, it is scrolled to; growing, it is not.
    QString words;
    // Sixty paragraphs are far taller than the transcript, so the scroll bar gets a range to move
    // through.
    for (int line = 0; line < 60; ++line)
        words += QStringLiteral("Line %1 of the answer\n\n").arg(line);
    QScrollBar* bar = transcript->verticalScrollBar();
    // It glides there rather than jumping, while the desktop allows motion.
    const bool effects = QApplication::isEffectEnabled(Qt::UI_General);
    QApplication::setEffectEnabled(Qt::UI_General, true);
    int glides = 0;
    // Counting the changes to Running catches a glide that starts and ends between two looks at
    // its state.
    QObject::connect(transcript->scrollMotion(), &QAbstractAnimation::stateChanged, bar,
        [&](QAbstractAnimation::State state) { glides += state == QAbstractAnimation::Running; });
    turns.feed(ClaudeLines::says("m1", words));
    // The maximum must be above zero because an unfilled bar has value and maximum both 0 and
    // would pass as scrolled to the end. The motion must also have stopped, so that setting the
    // bar below is not undone by it.
    ASSERT_TRUE(waitUntil([&] {
        return bar->maximum() > 0 && bar->value() == bar->maximum()
            && transcript->scrollMotion()->state() == QAbstractAnimation::Stopped;
    }));
    QApplication::setEffectEnabled(Qt::UI_General, effects);
    EXPECT_GE(glides, 1) << "a new message glides to the end";
    EXPECT_EQ(transcript->scrollMotion()->duration(), 200);
    // Back at the top, any pull towards the end would show as a value above 0.
    bar->setValue(0);
    const int before = bar->maximum();
    // A text delta written out by hand: it adds to the reply already there instead of starting a
    // new message.
    turns.feed(QString::fromStdString(Json { { "type", "stream_event" },
        { "event",
            { { "type", "content_block_delta" }, { "index", 0 },
                { "delta", { { "type", "text_delta" }, { "text", "\n\nMore words.\n\nAnd more." } } } } } }
                                          .dump()));
    // The new text has to be laid out first; reading the bar's value any earlier would pass before
    // the growth had a chance to move it.
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > before; })) << "the reply grew";
    EXPECT_EQ(bar->value(), 0);
    turns.feed(ClaudeLines::done());
}

TEST_F(AgentPanelViewTest, ALongConversationMakesOnlyTheRowsNearTheView)
{
    constexpr int turnCount = 40;
    for (int turn = 0; turn < turnCount; ++turn) {
        chat().ask(QStringLiteral("Question %1").arg(turn));
        turns.feed(ClaudeLines::tool(QStringLiteral("t%1").arg(turn), "Bash", { { "command", "ls" } }));
        turns.feed(ClaudeLines::says(QStringLiteral("m%1").arg(turn), "An answer."));
        turns.feed(ClaudeLines::done());
    }
    // Each turn adds a question, its steps and a reply. The last of 40 turns holds messages 117,
    // 118 and 119, so its steps are at 3 * 40 - 2 = 118.
    const int last = 3 * turnCount - 2; // the last steps row
    ASSERT_EQ(chat().messages().size(), std::size_t(3 * turnCount));

    // Shown afresh, as after a restart: the top is made, the far end waits.
    AgentPanelTranscript transcript(chat());
    transcript.resize(400, 420);
    transcript.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&transcript));
    // stepsRow() gives null for a row not made yet, so this waits for the first rows to be built.
    ASSERT_TRUE(waitUntil([&] { return transcript.stepsRow(1) != nullptr; }));
    EXPECT_EQ(transcript.shownRows().size(), 3 * turnCount) << "every message has its place";
    // All 120 messages are listed, yet fewer than 40 rows are built.
    EXPECT_LT(transcript.builtRowCount(), turnCount);
    EXPECT_EQ(transcript.stepsRow(last), nullptr);

    QScrollBar* bar = transcript.verticalScrollBar();
    bar->setValue(bar->maximum());
    ASSERT_TRUE(waitUntil([&] { return transcript.stepsRow(last) != nullptr; }));
    EXPECT_EQ(transcript.stepsRow(last)->shownLabel(), "1 step");
    // Still fewer than 120: jumping to the end makes the rows there and leaves some of those
    // passed over unmade.
    EXPECT_LT(transcript.builtRowCount(), 3 * turnCount);
}

TEST_F(AgentPanelViewTest, TheApprovalCardAnswersOnlyTheRequestItShows)
{
    AgentPolicy& policy = AgentPolicy::shared();
    PanelApprovalCard* card = view()->approvalCard();
    EXPECT_FALSE(card->isVisibleTo(view()));
    // Requests queue in the order asked: the card shows the first and counts the other two as
    // "+2". Each future finishes when its own request is answered.
    QFuture<bool> first = policy.requestApproval(QStringLiteral("Click Pay"), QStringLiteral("shop.test — button Pay"));
    QFuture<bool> second = policy.requestApproval(QStringLiteral("Send the mail"), QString());
    QFuture<bool> third = policy.requestApproval(QStringLiteral("Delete the draft"), QString());
    ASSERT_TRUE(card->isVisibleTo(view()));
    EXPECT_EQ(card->shownSummary(), "Click Pay");
    EXPECT_EQ(card->shownWaiting(), "+2");
    EXPECT_EQ(card->shownDetail(), "shop.test — button Pay");

    QTest::mouseClick(card->allowButton(), Qt::LeftButton);
    ASSERT_TRUE(first.isFinished());
    EXPECT_TRUE(first.result());
    EXPECT_EQ(card->shownSummary(), "Send the mail");

    // Answered elsewhere before the card saw it: the click aims at a request that is gone.
    {
        // With the policy's signals blocked, the card is not told that the second request was
        // answered. It goes on showing "Send the mail" while the third is already pending.
        const QSignalBlocker unseen(policy);
        policy.resolve(policy.pending()->id, false);
    }
    ASSERT_EQ(policy.pending()->summary, "Delete the draft");
    // The click answers the request the card was showing, not whichever is pending now, so "Delete
    // the draft" stays unanswered.
    QTest::mouseClick(card->allowButton(), Qt::LeftButton);
    EXPECT_FALSE(third.isFinished()) << "the request shown now was not the one clicked";
    EXPECT_TRUE(policy.pending().has_value());
    policy.resolve(policy.pending()->id, false);
    EXPECT_FALSE(card->isVisibleTo(view()));
}

// Saves the card in three states: thinking, waiting for an approval with steps unfolded, and
// empty.
TEST_F(AgentPanelViewTest, Pictures)
{
    chat().ask(QStringLiteral("Any unread mail worth reading?"));
    ASSERT_EQ(view()->shownStatus(), "Thinking…");
    saveWidgetPictures(*view(), QStringLiteral("agent-panel-view-thinking"));
    turns.feed(ClaudeLines::tool("t1", "Bash", { { "command", "open -a Thunderbird" } }));
    turns.feed(ClaudeLines::tool("t2", "Bash", { { "command", "mail-count --unread" } }));
    turns.feed(ClaudeLines::says("m1", "You have **3 unread** messages; one from *Dana* looks urgent."));
    turns.feed(ClaudeLines::done());
    chat().ask(QStringLiteral("Open the one from Dana"));
    turns.feed(ClaudeLines::tool("t3", "Bash", { { "command", "open -a Thunderbird" } }));
    QFuture<bool> asked = AgentPolicy::shared().requestApproval(
        QStringLiteral("Click Open in Thunderbird"), QStringLiteral("Thunderbird — message from Dana"));
    // Row 1 holds the first turn's two steps, as the second turn's rows start at index 3. It is
    // unfolded so that the commands appear in the picture.
    QTest::mouseClick(view()->transcript()->stepsRow(1)->header(), Qt::LeftButton);
    saveWidgetPictures(*view(), QStringLiteral("agent-panel-view"));

    // The request is refused before the last picture, so that the empty card is not shown with an
    // approval still waiting.
    AgentPolicy::shared().resolve(AgentPolicy::shared().pending()->id, false);
    turns.feed(ClaudeLines::done());
    chat().reset();
    saveWidgetPictures(*view(), QStringLiteral("agent-panel-view-empty"));
}
