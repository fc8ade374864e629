/*
 * Drives a session against fake engine processes to check what changes when its account is
 * switched, when a moved conversation is lost and when its context is compacted. A pending handoff
 * summary ties these together: applying a profile with a summary, losing the history after a move
 * and compacting set it, the next turn puts it before its prompt, and a completed turn clears it.
 * A switch is a pair of calls, prepareProfileSwitch and then finishProfileSwitch, and a turn sent
 * between them stays queued. Engine work arrives later, so the tests poll for the end of a turn
 * before they look at its results.
 */
#include "core/Brisenta/BrisentaError.h"
#include "core/Session/HeadlessSession.h"
#include "core/Session/TurnEndSteps.h"
#include "core/Sessions/SessionHandoffSummary.h"
#include "tests/support/FakeEngines.h"

#include <csignal>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

const QString claudeID = QStringLiteral("5B0C5E4E-1C1B-4C47-9B7D-3E6F0A1B2C3D");
const QString codexID = QStringLiteral("0199A1B2-C3D4-7E5F-8A9B-0C1D2E3F4A5B");

class HeadlessAccountsTest : public FakeEngines {
protected:
    QTemporaryDir root;

    void SetUp() override
    {
        // The fakes are installed in the agent that the tests share, so TearDown has to stop their
        // processes before the next test installs its own.
        useFakeEngines(BrisentaAgent::shared());
        scenario(slowClaudeScenario(0));
    }
    void TearDown() override { stopEngines(BrisentaAgent::shared()); }

    // Each call makes new IDs but names the same storage folder. A second session in one test
    // would therefore find the first one's files, which is why the compaction test deletes the
    // folder between sessions.
    HeadlessSession::Config config(HarnessProvider provider = HarnessProvider::claude) const
    {
        return {.id = QUuid::createUuid(), .projectID = QUuid::createUuid(), .name = QStringLiteral("Accounts"),
                .provider = provider,
                .projectPath = root.path(), .workingPath = root.path(),
                .storage = root.filePath(QStringLiteral("session"))};
    }

    static void send(HeadlessSession& session, const QString& text)
    {
        session.send(text, {}, false, std::nullopt, std::nullopt, false);
    }

    // The size is compared before back() is read, so an empty list is harmless as long as `turns`
    // is at least 1.
    static bool ended(const HeadlessSession& session, std::size_t turns)
    {
        const std::vector<EngineTurn> all = session.turns();
        return !session.isBusy() && all.size() == turns && EngineTurn::isTerminal(all.back().state);
    }

    static QStringList notes(const HeadlessSession& session)
    {
        QStringList out;
        for (const HarnessItem& row : session.items())
            if (row.kind() == HarnessItem::Kind::note)
                out << row.text();
        return out;
    }

    // The text the fake Claude was given with its newest message.
    QString lastMessage() const
    {
        const std::vector<Json> lines = userLines();
        if (lines.empty())
            return {};
        const Json& content = lines.back()["message"]["content"];
        // The text is the last block of the content, after any images. Content that is not an
        // array gives an empty string.
        return content.is_array() ? QString::fromStdString(content.back().value("text", "")) : QString();
    }
};

TEST_F(HeadlessAccountsTest, PreparingASwitchStopsTheProcessAndCancelsTheTurn)
{
    HeadlessSession session(config());
    // With no process running there is no ID to return, but the switch is still finished before
    // the first send.
    EXPECT_EQ(session.prepareProfileSwitch(), std::nullopt);
    session.finishProfileSwitch(false);

    send(session, QStringLiteral("First"));
    ASSERT_TRUE(waitUntil([&] { return ended(session, 1); }));
    // The ID is kept here because the session forgets it when the switch is prepared.
    // prepareProfileSwitch returns the ID of the process it stopped.
    const std::optional<QUuid> process = session.processID();
    ASSERT_TRUE(process) << "Claude's process outlives its turn";
    EXPECT_EQ(session.prepareProfileSwitch(), process);
    EXPECT_EQ(session.processID(), std::nullopt);
    const pid_t pid = starts().front()["pid"].get<pid_t>();
    // Signal 0 delivers nothing and only tests whether the pid exists. An ended child that nobody
    // has waited for still exists, so this also shows that the process was reaped.
    EXPECT_TRUE(waitUntil([&] { return ::kill(pid, 0) != 0; })) << "the engine process is stopped";
    EXPECT_TRUE(session.profileSwitching());
    session.finishProfileSwitch(false);

    // A running turn ends cancelled, and its report goes nowhere.
    scenario(slowClaudeScenario(30));
    int reports = 0;
    session.onWorkerReport = [&](const EngineWorkerReport&) { ++reports; };
    send(session, QStringLiteral("Second"));
    // The count runs over both engine processes: one line from "First", one from "Second". Waiting
    // for it makes sure the engine has the turn before the switch cancels it.
    ASSERT_TRUE(waitUntil([&] { return !userLines().empty() && userLines().size() == 2; }));
    ASSERT_TRUE(session.prepareProfileSwitch());
    EXPECT_EQ(session.turns().back().state, EngineTurn::State::cancelled);
    EXPECT_EQ(session.latestWorkerReport()->status, EngineWorkerReport::Status::cancelled);
    EXPECT_FALSE(session.isBusy());

    // While switching nothing runs and no option changes.
    send(session, QStringLiteral("Third"));
    // Gives a turn that wrongly started time to show. "Third" has to be in the queue still.
    settle(100);
    EXPECT_EQ(session.queuedTurns().size(), 1u);
    EXPECT_THROW(session.changeModel(QStringLiteral("other"), std::nullopt), BrisentaError);
    EXPECT_THROW(session.compactEngineContext(), BrisentaError);
    // The quick scenario must be in place before the switch is finished, because finishing
    // releases the queued turn into a new process, which would otherwise play the 30 second one.
    scenario(slowClaudeScenario(0));
    session.finishProfileSwitch(true);
    ASSERT_TRUE(waitUntil([&] { return ended(session, 3); }));
    EXPECT_EQ(session.turns().back().state, EngineTurn::State::completed);
    // Three turns were sent, but the callback was set after "First" and "Second" was cancelled, so
    // only "Third" reports.
    EXPECT_EQ(reports, 1);
}

TEST_F(HeadlessAccountsTest, AnAppliedAccountCarriesItsSummaryAndCanBePutBack)
{
    HeadlessSession session(config());
    session.setClaudeSessionID(claudeID);
    session.setCodexThreadID(codexID);
    session.setGeminiThreadID(QStringLiteral("agy-1"));
    // Taken with the three IDs set and no profile recorded, so restoring it later has to undo
    // recordProfile and both applyProfile calls.
    const HeadlessSession::ProfileState before = session.profileState();

    session.recordProfile(QStringLiteral("work"), root.filePath(QStringLiteral("work-home")));
    // Without a summary the conversation IDs stay, so the engine can resume under the new account.
    // A retry summary that comes without its note is dropped.
    session.applyProfile({{QStringLiteral("CLAUDE_CONFIG_DIR"), QStringLiteral("/x")}}, std::nullopt, std::nullopt,
                         QStringLiteral("retry summary"), std::nullopt);
    EXPECT_EQ(session.claudeSessionID(), claudeID);
    EXPECT_EQ(session.codexThreadID(), codexID);
    EXPECT_EQ(session.handoffRetry(), std::nullopt) << "a retry needs its note too";
    EXPECT_EQ(session.config().extraEnvironment.value(QStringLiteral("CLAUDE_CONFIG_DIR")), "/x");

    // With a summary the IDs of all three providers go, since the next turn is to open a fresh
    // conversation. The note enters the transcript at once, while the summary waits for that turn.
    session.applyProfile({}, QStringLiteral("The summary"), QStringLiteral("Moved to work."),
                         QStringLiteral("Retry summary"), QStringLiteral("Retry note"));
    EXPECT_EQ(session.claudeSessionID(), std::nullopt);
    EXPECT_EQ(session.codexThreadID(), std::nullopt);
    EXPECT_EQ(session.geminiThreadID(), std::nullopt);
    EXPECT_EQ(session.pendingHandoffSummary(), "The summary");
    EXPECT_EQ(session.handoffRetry(), (HeadlessSession::HandoffRetry {"Retry summary", "Retry note"}));
    EXPECT_TRUE(notes(session).contains("Moved to work."));

    // Restoring also removes the note row, so the transcript does not tell of a move that was
    // taken back.
    session.restoreProfileState(before);
    EXPECT_FALSE(notes(session).contains("Moved to work."));
    EXPECT_EQ(session.claudeSessionID(), claudeID);
    EXPECT_EQ(session.pendingHandoffSummary(), std::nullopt);
    EXPECT_EQ(session.handoffRetry(), std::nullopt);
    EXPECT_EQ(session.config().profile, std::nullopt);
    EXPECT_TRUE(session.config().extraEnvironment.isEmpty());
}

TEST_F(HeadlessAccountsTest, LostHistoryAfterAMoveTakesTheRetry)
{
    HeadlessSession session(config());
    session.applyProfile({}, std::nullopt, std::nullopt, QStringLiteral("Retry summary"),
                         QStringLiteral("The moved conversation was not found; continuing with a summary."));
    // The stored retry takes the place of the general history note: its note becomes a row, its
    // summary becomes pending, and the retry is used up.
    session.settleResume(SessionResumeOutcome::historyLost(), HarnessProvider::claude, true);
    EXPECT_EQ(notes(session).last(), "The moved conversation was not found; continuing with a summary.");
    EXPECT_FALSE(notes(session).contains(TurnEndSteps::historyLostNote(HarnessProvider::claude)));
    EXPECT_EQ(session.pendingHandoffSummary(), "Retry summary");
    EXPECT_EQ(session.handoffRetry(), std::nullopt);
}

TEST_F(HeadlessAccountsTest, CompactionStartsTheEngineOverWithASummary)
{
    {
        HeadlessSession quiet(config());
        // An empty transcript has nothing to summarise, so the call returns false and adds no row.
        EXPECT_FALSE(quiet.compactEngineContext());
        EXPECT_TRUE(quiet.items().empty());
        quiet.close();
    }
    // The next session uses the same folder and would restore what this one saved. It is closed
    // first so that it is done with its files.
    QDir(root.filePath(QStringLiteral("session"))).removeRecursively();
    {
        HeadlessSession codex(config(HarnessProvider::codex));
        codex.importSession(codexID, {HarnessItem(QStringLiteral("h1"), HarnessItem::Kind::user,
                                                  QStringLiteral("Build the parser"))});
        // The thread ID is dropped so that the next turn cannot resume the old context. The
        // summary is built from the transcript rows, which stay.
        ASSERT_TRUE(codex.compactEngineContext());
        EXPECT_EQ(codex.codexThreadID(), std::nullopt);
        ASSERT_TRUE(codex.pendingHandoffSummary());
        EXPECT_TRUE(codex.pendingHandoffSummary()->contains("Build the parser"));
        EXPECT_EQ(notes(codex).last(), "Continued in a fresh Codex session with a summary of the earlier "
                                       "conversation. The full history stays here.");
        codex.close();
    }
    QDir(root.filePath(QStringLiteral("session"))).removeRecursively();

    HeadlessSession session(config());
    session.importSession(claudeID, {HarnessItem(QStringLiteral("h1"), HarnessItem::Kind::user,
                                                 QStringLiteral("Write the release notes"))});
    ASSERT_TRUE(session.compactEngineContext());
    const QString summary = *session.pendingHandoffSummary();

    // A failed turn keeps the summary for the next one.
    scenario(Json::parse(R"({"claude": {"onUser": [{"exit": 1}]}})"));
    send(session, QStringLiteral("Go on"));
    ASSERT_TRUE(waitUntil([&] { return ended(session, 1); }));
    EXPECT_EQ(session.turns().back().state, EngineTurn::State::failed);
    // The message is the summary, a blank line and the prompt. The fake recorded it before
    // exiting, so it can be read although the turn failed.
    EXPECT_TRUE(lastMessage().startsWith(summary + "\n\nGo on")) << lastMessage().left(200).toStdString();
    // The compaction dropped the imported conversation ID, so there is nothing to resume.
    EXPECT_FALSE(argv(starts().back()).contains("--resume"));
    EXPECT_EQ(session.pendingHandoffSummary(), summary);

    scenario(slowClaudeScenario(0));
    send(session, QStringLiteral("Again"));
    ASSERT_TRUE(waitUntil([&] { return ended(session, 2); }));
    EXPECT_EQ(session.turns().back().state, EngineTurn::State::completed);
    EXPECT_TRUE(lastMessage().startsWith(summary + "\n\nAgain"));
    // The summary went out twice, with the failed turn and with this one, and only the completed
    // turn cleared it.
    EXPECT_EQ(session.pendingHandoffSummary(), std::nullopt);

    // Busy: refused with the reason.
    scenario(slowClaudeScenario(30));
    send(session, QStringLiteral("Long"));
    // send() sets the busy flag before it returns, so no wait is needed.
    ASSERT_TRUE(session.isBusy());
    try {
        session.compactEngineContext();
        ADD_FAILURE() << "compaction while busy";
    } catch (const BrisentaError& error) {
        EXPECT_STREQ(error.what(), "The conversation is running. Stop it before compacting.");
    }
    session.close();
}

} // namespace
