/*
 * Sends messages through a session to a scripted engine and compares what is left in the turn
 * queue, the visible rows, the lines the engine received and the list of started processes. A sent
 * message becomes a turn in the queue, is taken when no other turn holds the queue, and ends in a
 * state that is also written to the journal. The work goes on in the event loop, so the tests wait
 * for a state before they read results. A scenario has to be set before the action that makes the
 * engine answer. One test skips the engine and feeds recorded stream lines straight to the
 * session's core.
 */
#include "tests/app/Harness/HarnessFixture.h"

#include "app/Models/SessionSpec.h"
#include "app/Views/Sidebar/SidebarSessions.h"
#include "core/Sessions/SessionArchive.h"

using namespace mirovanti;
using namespace mirovanti::test;
using State = EngineTurn::State;

using HarnessRoundTrip = HarnessFixture;

TEST_F(HarnessRoundTrip, ClaudeTurnGoesInAndComesBack)
{
    HarnessSession& session = make();
    session.send("hello there", false, false);
    // Idle alone is not enough, because a session with no turn yet is idle too; the count shows
    // that the message was recorded as a turn.
    ASSERT_TRUE(waitUntil([&] { return session.queue().turns().size() == 1 && idle(session); }, turnGuard));
    const EngineTurn turn = session.queue().turns().front();
    EXPECT_EQ(turn.state, State::completed);
    EXPECT_EQ(rows(session), (QStringList {"user:hello there", "assistant:ok"}));
    // The row's id is made from the turn's id, so a row can be traced back to the turn it came
    // from.
    EXPECT_EQ(session.items().front().id(), "turn-" + uuidText(turn.id));
    const auto lines = userLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["type"], "user");
    EXPECT_EQ(lines[0]["message"]["content"], Json::parse(R"([{"type":"text","text":"hello there"}])"));
    EXPECT_EQ(session.enginePhase(), SessionEnginePhase::idle);
    // The phase is idle but the process is still there: Claude stays up between turns and takes
    // the next message on the same run.
    EXPECT_TRUE(session.processID());
    EXPECT_TRUE(session.claudeSessionID());
}

TEST_F(HarnessRoundTrip, QueuedTurnDrainsAfterTheRunningOneAndTheJournalFollows)
{
    // The slowed answer keeps the first turn running while the second message is sent and the
    // queued state is checked.
    scenario(slowClaudeScenario(0.4));
    HarnessSession& session = make();
    // No title run: a turn slowed past its 3 s by a busy machine would meet its start.
    session.titleAttempted = true;
    session.send("first", false, false);
    ASSERT_TRUE(waitUntil([&] { return session.enginePhase() == SessionEnginePhase::running; }, turnGuard));
    session.send("second", false, false);
    // A queued turn of the person has no row until it is taken.
    EXPECT_EQ(session.queuedTurns().size(), 1u);
    EXPECT_EQ(rows(session), (QStringList {"user:first"}));
    EXPECT_EQ(states(session), (std::vector {State::sent, State::queued}));

    // Both states are awaited before idle, since the second turn starts only once the first has
    // ended.
    ASSERT_TRUE(waitUntil([&] { return states(session) == std::vector {State::completed, State::completed}; }, turnGuard));
    ASSERT_TRUE(waitUntil([&] { return idle(session); }, turnGuard));
    EXPECT_EQ(rows(session), (QStringList {"user:first", "assistant:ok", "user:second", "assistant:ok"}));
    EXPECT_EQ(starts().size(), 1u) << "one Claude process serves both turns";
    EXPECT_EQ(userLines().size(), 2u);

    // The file says the same.
    EngineTurnQueue reread(session.queue().url());
    // The second queue is loaded from the same file, so equality shows that the final states were
    // written and not just held in memory.
    EXPECT_EQ(reread.turns(), session.queue().turns());
}

TEST_F(HarnessRoundTrip, ARestartMidTurnLeavesTheSentTurnUncertainAndKeepsTheQueue)
{
    scenario({{"claude", {{"onUser", Json::array()}}}}); // never answers
    HarnessSession& first = make();
    first.send("one", false, false);
    ASSERT_TRUE(waitUntil([&] { return first.enginePhase() == SessionEnginePhase::running; }));
    first.send("two", false, false);
    ASSERT_EQ(states(first), (std::vector {State::sent, State::queued}));

    // Reopening turns sent into uncertain, because nothing tells whether the engine acted on the
    // message. The queued turn was never handed over, so it stays queued.
    HarnessSession& again = reopen(first);
    EXPECT_EQ(states(again), (std::vector {State::uncertain, State::queued}));
    ASSERT_EQ(again.uncertainTurns().size(), 1u);
    EXPECT_EQ(again.queuedTurns().size(), 1u);
    // The uncertain turn holds the queue until the person decides.
    again.drainTurns();
    // Even a direct call to drain must not take "two" past the uncertain turn before it.
    EXPECT_FALSE(again.isBusy());

    // The answering scenario replaces the silent one before the decision, because the decision
    // itself lets the queue go on.
    scenario(Json::object());
    // With false the uncertain message is dropped: "one" becomes cancelled and "two" is sent.
    again.resolveUncertainTurn(again.uncertainTurns().front().id, false);
    ASSERT_TRUE(waitUntil([&] { return idle(again) && again.queue().turns().back().state == State::completed; }, turnGuard));
    EXPECT_EQ(states(again), (std::vector {State::cancelled, State::completed}));
    EXPECT_EQ(rows(again), (QStringList {"user:two", "assistant:ok"}));
}

TEST_F(HarnessRoundTrip, AfterARestartMidTurnNothingIsWorkingUntilTheDeliveryIsSentAgain)
{
    scenario({{"claude", {{"onUser", Json::array()}}}}); // never answers
    HarnessSession& first = make();
    first.send("one", false, false);
    ASSERT_TRUE(waitUntil([&] { return first.enginePhase() == SessionEnginePhase::running; }));
    first.send("two", false, false);

    HarnessSession& again = reopen(first);
    ASSERT_EQ(again.uncertainTurns().size(), 1u);
    // The queue waits for the person: nothing runs, and nothing says it works.
    EXPECT_FALSE(again.isWorking());
    // The sidebar works out a status of its own, so it is checked beside the session's flag.
    const auto listed = SidebarSessions::items({&again}, {}, {}, [](const QUuid&) { return false; },
                                               QDateTime::currentDateTimeUtc());
    EXPECT_TRUE(std::none_of(listed.begin(), listed.end(), [](const SidebarSessionItem& item) {
        return item.status == SidebarSessionItem::Status::working;
    }));

    scenario(Json::object());
    // With true the old turn is still cancelled, and its message is added again as a new turn at
    // the end of the queue.
    again.resolveUncertainTurn(again.uncertainTurns().front().id, true);
    // Checked without waiting: the session must count as working as soon as the decision is made.
    EXPECT_TRUE(again.isWorking());
    ASSERT_TRUE(waitUntil([&] { return idle(again) && states(again).back() == State::completed; }, turnGuard));
    // Three turns from two messages: the old "one" cancelled, then "two", then the new "one".
    EXPECT_EQ(states(again), (std::vector {State::cancelled, State::completed, State::completed}));
    // The message sent again goes after the one that waited in the queue.
    EXPECT_EQ(rows(again), (QStringList {"user:two", "assistant:ok", "user:one", "assistant:ok"}));
    EXPECT_FALSE(again.isWorking());
}

TEST_F(HarnessRoundTrip, AWrappedMessageShowsThePersonsWordsAndTheEngineGetsTheWrapper)
{
    HarnessSession& session = make();
    const QString prompt = QStringLiteral("Task: check the login\n<person-own-words>\nplease check the login\n</person-own-words>");
    // The last argument holds the words to show; the first is what the engine gets.
    session.send(prompt, false, false, QStringLiteral("please check the login"));
    ASSERT_TRUE(waitUntil([&] { return session.queue().turns().size() == 1 && idle(session); }, turnGuard));
    EXPECT_EQ(rows(session), (QStringList {"user:please check the login", "assistant:ok"}));
    const auto lines = userLines();
    ASSERT_EQ(lines.size(), 1u);
    // The content is a list of blocks, so its whole JSON text is searched for the wrapper's tag.
    EXPECT_TRUE(QString::fromStdString(lines[0]["message"]["content"].dump()).contains("<person-own-words>"));
    // The journal keeps both, so a message sent again shows the same words.
    EngineTurnQueue reread(session.queue().url());
    EXPECT_EQ(reread.turns().front().shown, "please check the login");
}

TEST_F(HarnessRoundTrip, AStreamCutAndRetriedIsStoredAsTheCompleteAnswer)
{
    HarnessSession& first = make();
    // No message is sent here, so the person's row is added by hand before the recorded answer.
    first.appendItem(HarnessItem(QStringLiteral("turn-1"), HarnessItem::Kind::user, QStringLiteral("Say hello")));
    // Recorded from claude whose model stream was cut twice before it asked without one.
    for (const QString& line : fixtureLines(QStringLiteral("session/retry/cut-retried.jsonl")))
        first.core().ingest(line);
    const QStringList shown = rows(first);
    // The cut attempts must leave no rows of their own: one question, one complete answer.
    EXPECT_EQ(shown, (QStringList {"user:Say hello", "assistant:Reply to: Say hello <reply> This is the complete "
                                                      "answer, with more words after the cut."}));
    // The stored copy holds what the window shows.
    first.archiveSession(true);
    const auto copy = SessionArchive::store(first.projectID, first.projectPath).liveTranscript(uuidText(first.id));
    ASSERT_TRUE(copy);
    QStringList stored;
    for (const HarnessItem& row : *copy)
        stored << toString(row.kind()) + ":" + row.text();
    // The stored rows were put into the same "kind:text" form as the shown ones, so order, kind
    // and text are compared at once.
    EXPECT_EQ(stored, shown);
}

TEST_F(HarnessRoundTrip, CodexRunsATurnPerProcessAndResumesItsThread)
{
    HarnessSession& session = make();
    // The role picks the engine, so it is set before the first message.
    session.roleOverride = ThreadRole {HarnessProvider::codex, "gpt-5", "high"};
    session.send("first", false, false);
    ASSERT_TRUE(waitUntil([&] { return idle(session) && !session.queue().turns().empty(); }, turnGuard));
    // The id comes from the first run and has to be kept, as the second process knows the
    // conversation only by it.
    EXPECT_EQ(session.codexThreadID(), "0199a7c2-0000-7000-8000-000000000001");
    session.send("second", false, false);
    ASSERT_TRUE(waitUntil([&] { return states(session) == std::vector {State::completed, State::completed}; }, turnGuard));
    ASSERT_TRUE(waitUntil([&] { return idle(session); }));

    const auto runs = starts();
    // Two turns make two processes here, where Claude would serve both with one.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_FALSE(argv(runs[0]).contains("resume"));
    const QStringList second = argv(runs[1]);
    EXPECT_TRUE(second.contains("resume"));
    EXPECT_TRUE(second.contains("0199a7c2-0000-7000-8000-000000000001"));
    // The message is the last argument; only its beginning is compared, so text may follow it.
    EXPECT_TRUE(second.last().startsWith("second"));
    QStringList texts = rows(session);
    EXPECT_EQ(texts.first(), "user:first");
    EXPECT_TRUE(texts.contains("assistant:done 1"));
    EXPECT_TRUE(texts.contains("assistant:done 2"));
}

TEST_F(HarnessRoundTrip, AgyRunsATurnPerProcessAndContinuesItsConversation)
{
    HarnessSession& session = make();
    session.roleOverride = ThreadRole {HarnessProvider::gemini, "gemini-3-pro", ""};
    // No title run: a turn slowed past its 3 s by a busy machine would meet its start.
    session.titleAttempted = true;
    session.send("first", false, false);
    ASSERT_TRUE(waitUntil([&] { return idle(session) && !session.queue().turns().empty(); }, turnGuard));
    EXPECT_EQ(session.geminiThreadID(), "conv-1");
    EXPECT_EQ(states(session), (std::vector {State::completed}));
    session.send("second", false, false);
    ASSERT_TRUE(waitUntil([&] { return states(session) == std::vector {State::completed, State::completed}; }, turnGuard));
    const auto runs = starts();
    ASSERT_EQ(runs.size(), 2u);
    // The arguments are joined so that the id is found whether it stands alone or inside a longer
    // argument.
    EXPECT_TRUE(argv(runs[1]).join(" ").contains("conv-1"));
    EXPECT_TRUE(rows(session).contains("assistant:done 2"));
}
