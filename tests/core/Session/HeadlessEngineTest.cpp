/*
 * Follows turns through real child processes that play fake engines: queueing, attachments,
 * crashes, interrupts, suspension, lost conversations and a CLI that cannot be started. A send
 * marks the session busy at once, while the engine's answers arrive later, so a typical test sets
 * a scenario, sends, polls until the turns have settled, and then reads the turns, the note rows
 * and what the fake recorded. Some tests set the busy flag or the journal by hand to reach a state
 * in the middle of a turn. Sessions made from the same configuration share an ID and a storage
 * folder, so a second one picks up what the first one saved.
 */
#include "HeadlessFixture.h"

#include "core/Session/SessionCore.h"
#include "core/Session/TurnEndSteps.h"
#include "tests/support/FakeEngines.h"

#include <QPromise>
#include <sys/stat.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// A design guard whose snapshot arrives when the test gives it.
class HeldDesignGuard : public DesignTurnGuard {
public:
    // The one promise serves each call to snapshot(). A request after give(), such as the one at a
    // turn's end, gets the same finished result, so before and after are equal.
    QPromise<std::optional<Snapshot>> promise;

    QFuture<std::optional<Snapshot>> snapshot() override
    {
        promise.start();
        return promise.future();
    }
    QFuture<void> revert(const DesignTurnDiff&, const QSet<QString>&) override { return QtFuture::makeReadyFuture(); }

    void give()
    {
        // An empty snapshot is still a value: the folder is known and has no changes. That differs
        // from an empty optional, which holds no snapshot at all.
        promise.addResult(Snapshot {});
        promise.finish();
    }
};

class HeadlessEngineTest : public FakeEngines {
protected:
    QTemporaryDir root;
    const QUuid sessionID = QUuid::createUuid();
    const QUuid projectID = QUuid::createUuid();

    void SetUp() override { useFakeEngines(BrisentaAgent::shared()); }
    void TearDown() override { stopEngines(BrisentaAgent::shared()); }

    HeadlessSession::Config config(HarnessProvider provider = HarnessProvider::claude) const
    {
        // Named, so that no naming run starts beside the engine runs a test counts.
        return {.id = sessionID, .projectID = projectID, .name = QStringLiteral("Engine"), .provider = provider,
                .projectPath = root.path(),
                .workingPath = root.path(), .storage = root.filePath(QStringLiteral("session"))};
    }

    static void send(HeadlessSession& session, const QString& text, std::vector<QUrl> attachments = {},
                     bool fromPeer = false)
    {
        session.send(text, attachments, fromPeer, std::nullopt, std::nullopt, false);
    }

    static QStringList notes(const HeadlessSession& session)
    {
        QStringList out;
        for (const HarnessItem& row : session.items())
            if (row.kind() == HarnessItem::Kind::note)
                out << row.text();
        return out;
    }

    static QString describe(const HeadlessSession& session)
    {
        QStringList out;
        out << QStringLiteral("busy=%1 phase=%2").arg(session.isBusy()).arg(toString(session.enginePhase()));
        for (const EngineTurn& turn : session.turns())
            out << QStringLiteral("turn %1 %2").arg(turn.prompt, toString(turn.state));
        for (const HarnessItem& row : session.items())
            out << QStringLiteral("row %1 %2: %3").arg(row.id(), toString(row.kind()), row.text().left(80));
        return out.join(QLatin1Char('\n'));
    }

    // True for a session with no turns at all, because all_of accepts an empty list. Tests that
    // need a turn to exist therefore check the list or its size as well.
    static bool allSettled(const HeadlessSession& session)
    {
        const std::vector<EngineTurn> turns = session.turns();
        return !session.isBusy() && std::all_of(turns.begin(), turns.end(), [](const EngineTurn& turn) {
            return EngineTurn::isTerminal(turn.state);
        });
    }

    QString file(const QString& name, qint64 size) const
    {
        const QString path = root.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        // Resizing gives a file of the exact size that holds only zero bytes. The test images hold
        // no picture, so the session can tell their type by name only.
        EXPECT_TRUE(out.resize(size));
        return path;
    }
};

TEST_F(HeadlessEngineTest, ASendWhileATurnRunsWaitsForItAndAPeersTurnIsContext)
{
    // The reply takes half a second, so that the second send meets a running turn.
    scenario(slowClaudeScenario(0.5));
    HeadlessSession session(config());
    send(session, QStringLiteral("First"));
    ASSERT_TRUE(session.isBusy());
    send(session, QStringLiteral("From the opener"), {}, true);
    EXPECT_EQ(session.queuedTurns().size(), 1u);
    ASSERT_TRUE(waitUntil([&] { return session.turns().size() == 2 && allSettled(session); }));
    ASSERT_EQ(userLines().size(), 2u);
    // Iterators from separate items() calls are compared here, which works only while items()
    // returns a reference to one and the same list.
    const auto row = std::find_if(session.items().begin(), session.items().end(), [&](const HarnessItem& item) {
        // A turn's row has the ID "turn-" followed by the ID of the turn in the journal, which is
        // how the two are matched.
        return item.id() == "turn-" + uuidText(session.turns()[1].id);
    });
    ASSERT_NE(row, session.items().end());
    EXPECT_EQ(row->kind(), HarnessItem::Kind::context);
}

TEST_F(HeadlessEngineTest, ASendDropsQuestionsAnsweredAsATurnAndKeepsTheEnginesOwn)
{
    HeadlessSession session(config());
    // This question is answered by the user's next message, so any send settles it. The second one
    // leaves answersAsTurn at its default and has to survive the send.
    UserQuestionRequest asTurn {.id = "text-1", .questions = {{.question = "Which?"}}, .answersAsTurn = true};
    UserQuestionRequest engine {.id = "q-2", .questions = {{.question = "Allow?"}}};
    session.setUserQuestions({asTurn, engine});
    send(session, QStringLiteral("Go on"));
    ASSERT_EQ(session.userQuestions().size(), 1u);
    EXPECT_EQ(session.userQuestions().front().id, "q-2");
    ASSERT_TRUE(waitUntil([&] { return allSettled(session); }));
}

TEST_F(HeadlessEngineTest, ImagesGoInlineToClaudeUpToTheirLimit)
{
    // A file of exactly the limit still goes inline. The 4 MiB file below is over it.
    const QString exact = file(QStringLiteral("exact.png"), HeadlessSession::inlineImageLimit);
    const QString large = file(QStringLiteral("large.png"), 4 * 1024 * 1024);
    const QString upper = file(QStringLiteral("X.JPEG"), 100);
    const QString heic = file(QStringLiteral("photo.heic"), 100);
    HeadlessSession session(config());
    send(session, QStringLiteral("Look"),
         {QUrl::fromLocalFile(exact), QUrl::fromLocalFile(large), QUrl::fromLocalFile(upper), QUrl::fromLocalFile(heic)});
    ASSERT_TRUE(waitUntil([&] { return allSettled(session); })) << describe(session).toStdString();
    ASSERT_EQ(userLines().size(), 1u);
    const Json content = userLines().front()["message"]["content"];
    // Two images and the text. The large image and the HEIC file are left out of the inline blocks
    // and appear only as paths in the text.
    ASSERT_EQ(content.size(), 3u);
    EXPECT_EQ(content[0]["source"]["media_type"], "image/png");
    // Base64 writes four characters for each three bytes, so 3000 bytes become 4000 characters.
    // The sum is exact only because the limit divides by three; otherwise padding would add to it.
    EXPECT_EQ(content[0]["source"]["data"].get<std::string>().size(), std::size_t(HeadlessSession::inlineImageLimit / 3 * 4));
    EXPECT_EQ(content[1]["source"]["media_type"], "image/jpeg");
    EXPECT_EQ(content[2]["type"], "text");
    const QString text = QString::fromStdString(content[2]["text"].get<std::string>());
    // The large file is still listed as an image although its data was not sent, so the engine can
    // open it by its path.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Look\n\nAttached:\n- ") + exact + " (image)\n- " + large + " (image)"));
    EXPECT_TRUE(text.contains("- " + heic + "\n") || text.endsWith("- " + heic));
    EXPECT_FALSE(text.contains(heic + " (image)"));
}

TEST_F(HeadlessEngineTest, AFifoAttachedAsAnImageFailsTheTurnWithoutWaiting)
{
    const QString fifo = root.filePath(QStringLiteral("pipe.png"));
    // Opening a FIFO for reading normally blocks until a writer opens the other end, and there is
    // none here. A session that read it like a plain file would hang, so the turn has to fail
    // instead.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    HeadlessSession session(config());
    send(session, QStringLiteral("Look"), {QUrl::fromLocalFile(fifo)});
    ASSERT_TRUE(waitUntil([&] { return !session.turns().empty() && allSettled(session); }));
    EXPECT_EQ(session.turns().front().state, EngineTurn::State::failed);
    EXPECT_TRUE(notes(session).join('|').contains("Could not read the image " + fifo)) << notes(session).join('|').toStdString();
}

TEST_F(HeadlessEngineTest, AnAttachmentAloneIsATurn)
{
    // This path hides the notes() helper for the rest of the test.
    const QString notes = file(QStringLiteral("notes.txt"), 10);
    HeadlessSession session(config());
    send(session, QStringLiteral("  "), {QUrl::fromLocalFile(notes)});
    ASSERT_TRUE(waitUntil([&] { return !session.turns().empty() && allSettled(session); }));
    // The blanks are trimmed away, and the attachment alone is enough to make a turn. With no
    // prompt, the row begins with the list and has no blank line before it.
    EXPECT_EQ(session.turns().front().prompt, "");
    EXPECT_EQ(session.items().front().text(), "Attached:\n- " + notes);
}

TEST_F(HeadlessEngineTest, AKilledProcessFailsTheTurnWithItsSignal)
{
    // The fake kills its own process with signal 9 as soon as it gets the message, so the turn
    // gets no result. The note has to name the signal, as there is no exit code to report.
    scenario(Json::parse(R"({"claude": {"onUser": [{"kill": 9}]}})"));
    HeadlessSession session(config());
    send(session, QStringLiteral("Go"));
    ASSERT_TRUE(waitUntil([&] { return allSettled(session); }));
    EXPECT_TRUE(notes(session).contains("Engine process ended with signal 9.")) << notes(session).join('|').toStdString();
    EXPECT_EQ(session.turns().front().state, EngineTurn::State::failed);
    EXPECT_FALSE(session.processID());
}

TEST_F(HeadlessEngineTest, FailureNotesTellRateLimitsAndKeepAnEarlierKind)
{
    HeadlessSession session(config());
    // The number 429 within a longer text is enough to be taken for a rate limit. The call returns
    // the note and also sets failureKind as a side effect.
    EXPECT_EQ(session.failureNote(QStringLiteral("upstream said 429 again"), std::nullopt),
              "Rate limited — wait before sending again: upstream said 429 again");
    EXPECT_EQ(session.failureKind(), SessionFailureKind::Kind::rateLimited);
    // This text speaks of both a rate limit and a login. It comes back without the prefix, and the
    // kind set by the first call stays.
    EXPECT_EQ(session.failureNote(QStringLiteral("rate limit: not logged in"), std::nullopt),
              "rate limit: not logged in");
    EXPECT_EQ(session.failureKind(), SessionFailureKind::Kind::rateLimited);
}

TEST_F(HeadlessEngineTest, AProcessEndWithoutATurnOnlyClearsTheBusyFlag)
{
    HeadlessSession session(config());
    // The flag is set by hand and the journal has no turn. The end of the process therefore has
    // nothing to fail and leaves no note.
    session.setBusy(true);
    session.engineProcessClosed();
    EXPECT_FALSE(session.isBusy());
    EXPECT_TRUE(notes(session).isEmpty());
}

TEST_F(HeadlessEngineTest, ALostClaudeConversationRunsTheTurnAgainInAFreshOne)
{
    // These steps play when the engine is started with a conversation to resume: it prints the
    // error and exits. The second start has no --resume and gets the normal scenario.
    scenario(Json::parse(R"({"claude": {"onResume": [
        {"stderr": "No conversation found with session ID: 5B0C5E4E-1C1B-4C47-9B7D-3E6F0A1B2C3D"}, {"exit": 1}]}})"));
    const QString stored = QStringLiteral("5B0C5E4E-1C1B-4C47-9B7D-3E6F0A1B2C3D");
    {
        HeadlessSession first(config());
        first.setClaudeSessionID(stored);
        // This session exists only to save the conversation ID, which the next one restores and
        // tries to resume.
        first.saveSnapshot();
    }
    HeadlessSession session(config());
    send(session, QStringLiteral("Go"));
    ASSERT_TRUE(waitUntil([&] { return allSettled(session) && starts().size() == 2; })) << describe(session).toStdString() << starts().size();
    EXPECT_TRUE(notes(session).contains(TurnEndSteps::historyLostNote(HarnessProvider::claude)))
        << notes(session).join('|').toStdString();
    EXPECT_TRUE(argv(starts()[0]).contains("--resume"));
    EXPECT_FALSE(argv(starts()[1]).contains("--resume"));
    EXPECT_NE(session.claudeSessionID(), stored);
    // The engine was started twice for one turn. The session runs the same turn again and does not
    // add another.
    ASSERT_EQ(session.turns().size(), 1u);
    EXPECT_EQ(session.turns().front().state, EngineTurn::State::completed);
}

TEST_F(HeadlessEngineTest, AnInterruptBeforeTheEngineHasTheTurnCancelsAtOnce)
{
    HeadlessSession session(config());
    session.journal()->enqueue(QStringLiteral("Go"), {}, false, std::nullopt, std::nullopt, false);
    ASSERT_TRUE(session.journal()->takeNext());
    // Sets up the moment when a turn is active and a process is known but the message has not been
    // delivered. The process ID belongs to nothing, so no engine event can end the turn, and
    // interrupt() has to do it before it returns.
    session.setBusy(true);
    HeadlessSessionProbe::setProcess(session, QUuid::createUuid());
    session.interrupt();
    EXPECT_EQ(session.turns().front().state, EngineTurn::State::cancelled);
    EXPECT_FALSE(session.isBusy());
    EXPECT_TRUE(starts().empty());
}

TEST_F(HeadlessEngineTest, ARunThatIgnoresTheStopIsCutOffAfterTheGrace)
{
    // The fake ignores the request to terminate and sleeps for 30 seconds, so only the cut-off
    // after the grace period can end the turn in time.
    scenario(Json::parse(R"({"codex": {"ignoreTerm": true, "turns": [[{"sleep": 30}]]}})"));
    HeadlessSession session(config(HarnessProvider::codex));
    session.interruptGrace = std::chrono::milliseconds(300);
    std::vector<EngineWorkerReport> reports;
    session.onWorkerReport = [&](const EngineWorkerReport& report) { reports.push_back(report); };
    send(session, QStringLiteral("Go"));
    // The interrupt has to meet a running process. Any earlier, the turn would be cancelled at
    // once and the grace period would not be used.
    ASSERT_TRUE(waitUntil([&] { return !starts().empty(); }));
    session.interrupt();
    ASSERT_TRUE(waitUntil([&] { return allSettled(session); }));
    EXPECT_TRUE(notes(session).contains(TurnEndSteps::stopNote())) << notes(session).join('|').toStdString();
    EXPECT_EQ(session.turns().front().state, EngineTurn::State::cancelled);
    EXPECT_FALSE(session.processID());
    // A turn the user stopped sends no worker report.
    EXPECT_TRUE(reports.empty());
}

TEST_F(HeadlessEngineTest, AClaudeTurnThatStopsInTimeGetsNoStopNote)
{
    scenario(slowClaudeScenario(0.3));
    HeadlessSession session(config());
    session.interruptGrace = std::chrono::milliseconds(1500);
    send(session, QStringLiteral("Go"));
    ASSERT_TRUE(waitUntil([&] { return !userLines().empty(); }));
    session.interrupt();
    ASSERT_TRUE(waitUntil([&] { return allSettled(session); }));
    // The turn ends after about 0.3 seconds, well within the grace of 1.5. Waiting 1.8 seconds
    // more outlasts that grace, so a timer left running would have added its note by now.
    settle(1800);
    EXPECT_FALSE(notes(session).contains(TurnEndSteps::stopNote()));
    EXPECT_EQ(session.turns().front().state, EngineTurn::State::cancelled);
}

TEST_F(HeadlessEngineTest, ASuspendedTurnIsUncertainUntilItIsRetried)
{
    scenario(slowClaudeScenario(30));
    HeadlessSession session(config());
    send(session, QStringLiteral("Go"));
    ASSERT_TRUE(waitUntil([&] { return !userLines().empty(); }));
    // The process is stopped in the middle of a turn, so nobody can tell how much of the work was
    // done. The turn is kept as uncertain until someone decides.
    session.suspend();
    EXPECT_FALSE(session.processID());
    EXPECT_FALSE(session.isBusy());
    ASSERT_EQ(session.uncertainTurns().size(), 1u);
    const QUuid uncertain = session.uncertainTurns().front().id;

    // The quick scenario has to be set first, because the retry starts a new process straight
    // away.
    scenario(slowClaudeScenario(0));
    // With `true` the prompt is sent again as a new turn, and the uncertain one is closed as
    // cancelled. The list therefore grows to two.
    ASSERT_TRUE(session.resolveUncertainTurn(uncertain, true));
    ASSERT_TRUE(waitUntil([&] { return session.turns().size() == 2 && allSettled(session); }));
    EXPECT_EQ(session.turns()[0].state, EngineTurn::State::cancelled);
    EXPECT_EQ(session.turns()[1].state, EngineTurn::State::completed);
    EXPECT_EQ(session.turns()[1].prompt, "Go");
    // A turn that has already completed is no longer in the queue, so there is nothing to cancel.
    EXPECT_FALSE(session.cancelQueuedTurn(session.turns()[1].id));
}

TEST_F(HeadlessEngineTest, ADesignTurnStartsOnceTheWorkFolderIsKnown)
{
    auto guard = std::make_shared<HeldDesignGuard>();
    HeadlessSession session(config());
    session.designGuard = guard;
    send(session, QStringLiteral("Draw the page"));
    EXPECT_TRUE(session.isBusy());
    EXPECT_EQ(session.enginePhase(), SessionEnginePhase::preparing);
    // Leaves time for an engine to start too early. Until the guard answers, the session is busy
    // and in the preparing phase but has no process.
    settle(100);
    EXPECT_TRUE(starts().empty());
    guard->give();
    ASSERT_TRUE(waitUntil([&] { return !session.turns().empty() && allSettled(session); }));
    EXPECT_EQ(session.turns().front().state, EngineTurn::State::completed);
    EXPECT_EQ(starts().size(), 1u);
}

TEST_F(HeadlessEngineTest, ADesignTurnStoppedBeforeItsSnapshotNeverStarts)
{
    auto guard = std::make_shared<HeldDesignGuard>();
    HeadlessSession session(config());
    session.designGuard = guard;
    send(session, QStringLiteral("Draw the page"));
    session.interrupt();
    EXPECT_EQ(session.turns().front().state, EngineTurn::State::cancelled);
    EXPECT_FALSE(session.isBusy());
    // Answers the snapshot after the turn was cancelled. The code that waited for it must not
    // start an engine for a turn that is over.
    guard->give();
    settle(200);
    EXPECT_TRUE(starts().empty());
}

} // namespace

namespace {

TEST_F(HeadlessEngineTest, AMissingCLIFailsTheTurnAndMarksTheResumeUnavailable)
{
    HeadlessSession::Config given = config();
    // The folder does not exist either, so the process cannot be started at all.
    given.command = root.filePath(QStringLiteral("missing/claude"));
    {
        HeadlessSession first(given);
        // A stored conversation makes the turn try to resume. Without it there would be no resume
        // outcome to check further down.
        first.setClaudeSessionID(QStringLiteral("5B0C5E4E-1C1B-4C47-9B7D-3E6F0A1B2C3D"));
        first.saveSnapshot();
    }
    HeadlessSession session(given);
    send(session, QStringLiteral("Go"));
    ASSERT_TRUE(waitUntil([&] { return allSettled(session); }));
    EXPECT_EQ(session.turns().front().state, EngineTurn::State::failed);
    EXPECT_EQ(session.enginePhase(), SessionEnginePhase::failed);
    ASSERT_TRUE(session.startupError());
    EXPECT_TRUE(session.startupError()->startsWith("couldn't start ")) << session.startupError()->toStdString();
    // The failure is told once: the only note is the startup error itself.
    EXPECT_EQ(notes(session), QStringList {*session.startupError()});
    ASSERT_TRUE(session.lastResumeOutcome());
    // A CLI that did not start says nothing about whether the conversation still exists. The
    // outcome is therefore unavailable, not a lost history.
    EXPECT_TRUE(std::holds_alternative<SessionResumeOutcome::Unavailable>(session.lastResumeOutcome()->value));
    EXPECT_EQ(session.latestWorkerReport()->summary, "Reason: " + *session.startupError());
}

} // namespace
