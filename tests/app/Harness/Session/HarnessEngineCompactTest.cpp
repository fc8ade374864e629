/*
 * Checks how a conversation's engine context is compacted, either by the engine itself or by a
 * hand-off that saves the history, drops the engine session and leaves a summary for a fresh one.
 * A test builds a conversation with rows, and mostly an engine session id, scripts the fake engine
 * where one runs, and waits for the outcome of the compaction. A native attempt that shows no
 * compaction ends in the hand-off, so both report success. What tells them apart is the state left
 * behind: the native way keeps the session id, the hand-off clears it, and each writes its own
 * numbered note.
 */
#include "tests/app/Harness/HarnessFixture.h"
#include "tests/support/NullRemoteLink.h"

#include "app/Harness/Chat/HarnessExport.h"
#include "core/Harness/CompactionPolicy.h"
#include "core/Harness/CompactionThreshold.h"
#include "core/Sessions/SessionArchive.h"

#include <QDir>

using namespace mirovanti;
using namespace mirovanti::test;
using CompactKind = EngineCompactOutcome::Kind;

namespace {

// The same id is written out inside the claudeCompacts script, so the two have to change together.
const QString engineCompactClaudeID = QStringLiteral("0b6f5c1e-2a4d-4c8e-9f10-1234567890ab");
const QString engineCompactHandoffNote =
    QStringLiteral("Continued in a fresh Claude Code session with a summary of the earlier conversation. The full "
                   "history stays here.");

// Waits up to 30 seconds. After a timeout it returns an empty outcome, because result() on an
// unfinished future would block the test.
EngineCompactOutcome engineCompactSettled(QFuture<EngineCompactOutcome> future)
{
    EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }, 30000));
    return future.isFinished() ? future.result() : EngineCompactOutcome {};
}

// Conversations whose engines compact their own context.
class HarnessEngineCompact : public HarnessFixture {
protected:
    // Stored settings are cleared so that each test starts from the defaults; the test of the
    // hand-off without the native setting relies on that setting being off.
    void SetUp() override
    {
        HarnessFixture::SetUp();
        clearStandardDefaults();
    }

    // A Claude conversation with an engine session and an exchange behind it.
    HarnessSession& claudeConversation()
    {
        HarnessSession& session = registered();
        // The second sentence is there to be found again: the hand-off's summary has to list it as
        // a constraint.
        session.setItems({HarnessItem("u1", HarnessItem::Kind::user, "Port the parser. Never touch the lexer."),
                          assistant("a1", "- Use a table")});
        session.setClaudeSessionID(engineCompactClaudeID);
        return session;
    }

    // The note rows whose id says they are compaction notes, as "n:text".
    static QStringList compactNotes(const HarnessSession& session)
    {
        // The id's second part becomes the prefix. A row with the id "compact-note-x" gives
        // "note:" and its text, while a numbered note gives "1:" or "2:" and its text.
        QStringList out;
        for (const HarnessItem& row : session.items())
            if (row.kind() == HarnessItem::Kind::note && row.id().startsWith("compact-"))
                out << row.id().section('-', 1, 1) + ":" + row.text();
        return out;
    }

    // The contents of the user messages the fake engine read.
    QStringList sentTexts() const
    {
        // The content is kept as raw JSON, so a comparison covers the block structure and not just
        // the words.
        QStringList out;
        for (const Json& line : userLines())
            out << QString::fromStdString(line.at("message").at("content").dump());
        return out;
    }
};

// Claude Code's answer to "/compact" when it compacts: the compacting
// status, the boundary (back to running), then the turn's result.
const char* const claudeCompacts = R"({"claude": {"onUser": [
    {"stdout": {"type": "system", "subtype": "status", "status": "compacting", "session_id": "0b6f5c1e-2a4d-4c8e-9f10-1234567890ab"}},
    {"sleep": 0.05},
    {"stdout": {"type": "system", "subtype": "compact_boundary", "session_id": "0b6f5c1e-2a4d-4c8e-9f10-1234567890ab"}},
    {"stdout": {"type": "result", "subtype": "success", "is_error": false, "result": "", "num_turns": 1,
                "duration_ms": 5, "total_cost_usd": 0.01}}]}})";

} // namespace

TEST_F(HarnessEngineCompact, RefusalsChangeNothing)
{
    HarnessSession& remote = claudeConversation();
    remote.remoteLink = std::make_shared<NullRemoteLink>();
    HarnessSession& closed = claudeConversation();
    closed.isClosed = true;
    HarnessSession& queued = claudeConversation();
    HarnessSession& switching = claudeConversation();
    switching.switchingProfile = true;
    // Has neither rows nor an engine session, which sets it apart from the four conversations
    // above.
    HarnessSession& fresh = registered();
    struct Case {
        HarnessSession* session;
        const char* text;
    };
    const Case cases[] = {{&remote, "Remote sessions compact on their host."},
                          {&closed, "This conversation is closed."},
                          {&queued, "Wait for the current turn to finish."},
                          {&switching, "Wait for the current turn to finish."},
                          {&fresh, "Nothing to compact yet."}};
    scenario(Json::parse(R"({"claude": {"onUser": []}})")); // a queued turn that never ends
    queued.send("keep going", false, false);
    // The turn may still be queued or may already run, depending on timing. Either state has to
    // lead to the refusal, so either one is accepted here.
    ASSERT_FALSE(queued.queuedTurns().empty() && !queued.isBusy());
    for (const Case& c : cases) {
        // The row count is compared before and after, because a refusal must not leave a request
        // row or a note in the transcript.
        const auto before = c.session->items().size();
        const EngineCompactOutcome outcome =
            engineCompactSettled(c.session->compactEngineContext(EngineCompactStrategy::handoff));
        EXPECT_EQ(outcome.kind, CompactKind::unavailable) << c.text;
        EXPECT_EQ(outcome.text, c.text);
        EXPECT_EQ(c.session->items().size(), before) << c.text;
        // An id left in this set would make the next attempt look as if a compaction were still
        // running.
        EXPECT_FALSE(HarnessSession::engineCompactInFlight().contains(c.session->id));
    }
    EXPECT_EQ(remote.claudeSessionID(), engineCompactClaudeID);

    // A second call while the first hands off is refused; the first still ends.
    HarnessSession& session = claudeConversation();
    // Left unsettled on purpose, so that the second call meets it while it is still in flight.
    QFuture<EngineCompactOutcome> first = session.compactEngineContext(EngineCompactStrategy::handoff);
    const EngineCompactOutcome second = engineCompactSettled(session.compactEngineContext(std::nullopt));
    EXPECT_EQ(second, (EngineCompactOutcome {CompactKind::unavailable, "Already compacting."}));
    EXPECT_EQ(engineCompactSettled(first).kind, CompactKind::compacted);
    // The refused second call must not remove the entry early, and the first has to take it out
    // when it ends.
    EXPECT_FALSE(HarnessSession::engineCompactInFlight().contains(session.id));
}

TEST_F(HarnessEngineCompact, ClaudeCodeCompactsThroughACompactTurn)
{
    scenario(Json::parse(claudeCompacts));
    HarnessSession& session = claudeConversation();
    const EngineCompactOutcome outcome =
        engineCompactSettled(session.compactEngineContext(EngineCompactStrategy::native));
    // The whole outcome is compared, so a compaction that worked but came with an error text would
    // fail too.
    EXPECT_EQ(outcome, (EngineCompactOutcome {CompactKind::compacted, {}}));
    EXPECT_TRUE(rows(session).contains("context:<compact-request>/compact</compact-request>")) << rows(session).join("\n").toStdString();
    EXPECT_EQ(compactNotes(session), QStringList {"1:Claude Code compacted its context"});
    EXPECT_EQ(session.claudeSessionID(), engineCompactClaudeID) << "the same engine session goes on";
    // The engine holds its own shortened context, so there is no summary to hand to the next turn.
    EXPECT_FALSE(session.profileState.pendingSummary);
    EXPECT_EQ(sentTexts(), QStringList {R"([{"text":"/compact","type":"text"}])"}) << "the command reaches Claude Code as it is";
    EXPECT_FALSE(HarnessSession::engineCompactInFlight().contains(session.id));
}

TEST_F(HarnessEngineCompact, ACompactTurnThatNeverCompactsHandsOff)
{
    // Claude Code takes "/compact" for an ordinary message and answers it.
    scenario(Json::parse(R"({"claude": {"onUser": [
        {"stdout": {"type": "assistant", "message": {"id": "m", "role": "assistant", "content": [{"type": "text", "text": "What should I compact?"}]}}},
        {"stdout": {"type": "result", "subtype": "success", "is_error": false, "result": "What should I compact?",
                    "num_turns": 1, "duration_ms": 5, "total_cost_usd": 0.01}}]}})"));
    // The script above has no compact_boundary line. A successful result alone is not taken as
    // proof of a compaction, which is what leads to the hand-off.
    HarnessSession& session = claudeConversation();
    // Notes of the transcript compaction count for the numbering.
    session.appendItem(HarnessItem("compact-note-x", HarnessItem::Kind::note, "Older messages were archived"));
    const EngineCompactOutcome outcome =
        engineCompactSettled(session.compactEngineContext(EngineCompactStrategy::native));
    EXPECT_EQ(outcome, (EngineCompactOutcome {CompactKind::compacted, {}}));
    // The older note counts as the first even though its id has no number, so the new one gets 2.
    EXPECT_EQ(compactNotes(session), (QStringList {"note:Older messages were archived", "2:" + engineCompactHandoffNote}));
    EXPECT_FALSE(session.claudeSessionID()) << "the next turn starts a fresh session";
    // Stops the test when the summary is missing, since the lines below dereference it.
    ASSERT_TRUE(session.profileState.pendingSummary);
    EXPECT_TRUE(session.profileState.pendingSummary->startsWith(
        "This Claude Code conversation continues in a fresh session with a summary of the earlier conversation."));
    // Taken from the user's first message, "Port the parser. Never touch the lexer.", of which
    // only the second sentence is a constraint.
    EXPECT_TRUE(session.profileState.pendingSummary->contains("Constraints:\n- Never touch the lexer"));
    // The fake's reply ends in a question mark, but it answers the compact request and must not
    // turn up as a question to the user.
    EXPECT_TRUE(session.userQuestions().empty());
}

TEST_F(HarnessEngineCompact, TheHandOffRunsWithoutTheNativeSetting)
{
    HarnessSession& session = claudeConversation();
    // Without a strategy in the call the setting decides. It is off here, so the conversation goes
    // straight to the hand-off.
    EXPECT_FALSE(CompactionThreshold::nativeEngineCompaction());
    EXPECT_EQ(engineCompactSettled(session.compactEngineContext(std::nullopt)).kind, CompactKind::compacted);
    EXPECT_EQ(compactNotes(session), QStringList {"1:" + engineCompactHandoffNote});
    EXPECT_TRUE(starts().empty()) << "no engine ran";
    SessionArchive& archive = SessionArchive::store(projectID, projectPath());
    ASSERT_TRUE(archive.liveTranscript(uuidText(session.id)));
    // The two rows are the user's message and the answer. The note is not among them, which shows
    // that the copy was saved before the note was added.
    EXPECT_EQ(archive.liveTranscript(uuidText(session.id))->size(), 2u) << "the history is saved before the hand-off";
}

TEST_F(HarnessEngineCompact, AnArchiveThatCannotSaveKeepsTheEngineSession)
{
    HarnessSession& session = claudeConversation();
    session.archiveSession(false);
    SessionArchive& archive = SessionArchive::store(projectID, projectPath());
    // A folder where the transcript copy goes makes its write fail.
    QDir().mkpath(SessionArchive::copyURL(uuidText(session.id), archive.directory()));
    // The hand-off saves first and drops the session only afterwards. With the save failing, the
    // session id must stay and no note may claim that the conversation moved on.
    const EngineCompactOutcome outcome = engineCompactSettled(session.compactEngineContext(EngineCompactStrategy::handoff));
    EXPECT_EQ(outcome.kind, CompactKind::failed);
    EXPECT_TRUE(outcome.text.startsWith("Could not save the conversation: ")) << outcome.text.toStdString();
    EXPECT_EQ(session.claudeSessionID(), engineCompactClaudeID);
    EXPECT_TRUE(compactNotes(session).isEmpty());
}

TEST_F(HarnessEngineCompact, AgyCountsOnlyACompactionItShows)
{
    struct Case {
        const char* name;
        const char* steps;
        QString note;
        bool keepsSession;
    };
    // The second case uses the word "compacted" in an ordinary reply on purpose: only a system
    // message counts as a sign of compaction, so this one ends in the hand-off.
    const Case cases[] = {
        {"a system message tells of the compaction",
         R"([{"stdout": {"event": "init", "conversation_id": "conv-9"}},
             {"stdout": {"event": "step_update", "step_update": {"step_index": 0, "step_type": "system_message", "text": "Context compressed."}}},
             {"stdout": {"event": "result", "result": {"status": "SUCCESS", "response": ""}}}])",
         "1:Gemini (agy) compacted its context", true},
        {"a plain reply",
         R"([{"stdout": {"event": "init", "conversation_id": "conv-9"}},
             {"stdout": {"event": "step_update", "step_update": {"step_index": 0, "step_type": "agent_response", "text_delta": "I compacted nothing."}}},
             {"stdout": {"event": "result", "result": {"status": "SUCCESS", "response": "I compacted nothing."}}}])",
         "1:Continued in a fresh Gemini (agy) session with a summary of the earlier conversation. The full history "
         "stays here.",
         false},
    };
    for (const Case& c : cases) {
        Json scenarioJson = Json::parse(R"({"agy": {"turns": []}})");
        scenarioJson["agy"]["turns"].push_back(Json::parse(c.steps));
        scenario(scenarioJson);
        // Each case scripts a single turn, so the count that the fake keeps beside its log has to
        // start over for the second case.
        QFile::remove(log() + ".agy.count");
        HarnessSession& session = registered();
        session.roleOverride = ThreadRole {HarnessProvider::gemini, "", ""};
        session.setItems({HarnessItem("u1", HarnessItem::Kind::user, "hello")});
        // The id matches the one in both scripts' init event, so the engine appears to go on with
        // the stored conversation.
        session.setGeminiThreadID(QStringLiteral("conv-9"));
        ASSERT_EQ(session.provider(), HarnessProvider::gemini);
        const EngineCompactOutcome outcome =
            engineCompactSettled(session.compactEngineContext(EngineCompactStrategy::native));
        EXPECT_EQ(outcome.kind, CompactKind::compacted) << c.name;
        EXPECT_EQ(compactNotes(session), QStringList {c.note}) << c.name;
        // The outcome is the same for both cases, so the thread id is what shows which way was
        // taken.
        EXPECT_EQ(session.geminiThreadID().has_value(), c.keepsSession) << c.name;
    }
}

TEST_F(HarnessEngineCompact, CodexCompactsThroughItsAppServer)
{
    HarnessSession& none = registered();
    none.roleOverride = ThreadRole {HarnessProvider::codex, "gpt-5", ""};
    none.setItems({HarnessItem("u1", HarnessItem::Kind::user, "hello")});
    none.setClaudeSessionID(engineCompactClaudeID); // a session of another engine does not count
    // The stored session belongs to Claude, so for Codex there is no thread to compact and the
    // answer is the same as for a new conversation.
    EXPECT_EQ(engineCompactSettled(none.compactEngineContext(EngineCompactStrategy::native)),
              (EngineCompactOutcome {CompactKind::unavailable, "Nothing to compact yet."}));
    EXPECT_EQ(none.items().size(), 1u) << "no request row without a thread";

    // Resuming the thread and starting the compaction are answered separately. The
    // contextCompaction item is the visible sign of the compaction, and turn/completed follows it.
    scenario(Json::parse(R"({"codex": {"appServer": {"answers": {
        "thread/resume": [{"stdout": {"id": "{id}", "result": {"thread": {"id": "t"}}}}],
        "thread/compact/start": [
            {"stdout": {"id": "{id}", "result": {}}},
            {"stdout": {"method": "item/started", "params": {"item": {"type": "contextCompaction", "id": "c"}}}},
            {"stdout": {"method": "item/completed", "params": {"item": {"type": "contextCompaction", "id": "c"}}}},
            {"stdout": {"method": "turn/completed", "params": {"turn": {"status": "completed", "error": null}}}}]}}}})"));
    HarnessSession& session = registered();
    session.roleOverride = ThreadRole {HarnessProvider::codex, "gpt-5", ""};
    session.codexCommand = fake("codex");
    session.setItems({HarnessItem("u1", HarnessItem::Kind::user, "hello")});
    session.setCodexThreadID(QStringLiteral("0199a000-0000-7000-8000-00000000c0de"));
    // Set to failed beforehand, so that the check for idle below shows a real change and not the
    // phase the session began with.
    session.setEnginePhase(SessionEnginePhase::failed);
    EXPECT_EQ(engineCompactSettled(session.compactEngineContext(EngineCompactStrategy::native)).kind, CompactKind::compacted);
    // The user's row, the compact request and the note, in that order, which is why the request is
    // looked up at index 1.
    ASSERT_EQ(session.items().size(), 3u);
    EXPECT_TRUE(session.items()[1].id().startsWith("compact-request-"));
    EXPECT_EQ(session.items()[1].text(), "<compact-request>/compact</compact-request>");
    EXPECT_EQ(compactNotes(session), QStringList {"1:Codex compacted its context"});
    EXPECT_EQ(session.enginePhase(), SessionEnginePhase::idle) << "a failed phase comes back idle";

    // An app-server that does not know the thread: the hand-off follows.
    scenario(Json::object());
    // Runs on the same conversation, whose first compaction note is still there, so the note that
    // the hand-off writes gets the number 2.
    EXPECT_EQ(engineCompactSettled(session.compactEngineContext(EngineCompactStrategy::native)).kind, CompactKind::compacted);
    EXPECT_EQ(compactNotes(session).last(),
              "2:Continued in a fresh Codex session with a summary of the earlier conversation. The full history "
              "stays here.");
    // The hand-off gives up the thread, where the native compaction before it had kept it.
    EXPECT_FALSE(session.codexThreadID());
    EXPECT_EQ(session.enginePhase(), SessionEnginePhase::idle);
}

// A conversation long enough that the start after a quit moves its older rows
// to the archive, compacted: the note the compaction ended on is its last row
// after the quit and the restore, on screen and in both exports.
TEST_F(HarnessEngineCompact, TheCompactionsNoteOutlivesAQuit)
{
    const Project project {.id = projectID, .name = "Atlas", .path = projectPath()};
    HarnessSession& session = registered();
    std::vector<HarnessItem> turns;
    // Three rows a turn make 183 for 61 turns. The note added by the compaction is the 184th, the
    // number the export has to reach at the end.
    for (int turn = 1; turn <= 61; ++turn) {
        turns.emplace_back(QStringLiteral("u%1").arg(turn), HarnessItem::Kind::user, QStringLiteral("Step %1").arg(turn));
        turns.push_back(HarnessItem({.id = QStringLiteral("t%1").arg(turn), .kind = HarnessItem::Kind::tool,
                                     .name = "Bash", .input = {{"command", "make"}}, .status = HarnessItem::Status::ok}));
        turns.push_back(assistant(QStringLiteral("a%1").arg(turn), QStringLiteral("Done %1.").arg(turn)));
    }
    session.setItems(turns);
    session.setClaudeSessionID(engineCompactClaudeID);
    session.archiveSession(true); // as the last turn's end saved it
    QFuture<bool> compacted = session.performCompact(CompactionPolicy::defaultKeepRootRows);
    ASSERT_TRUE(waitUntil([&] { return compacted.isFinished(); }, 30000));
    ASSERT_TRUE(compacted.result());
    // Checked before the quit too, so that a note missing at the end can be blamed on the restore
    // and not on the compaction.
    ASSERT_EQ(session.items().back().text(), engineCompactHandoffNote);

    // The quit: pending passes run, engines stop, every archive reaches the disk.
    HarnessSession::closeAll();
    // Comes after closing, so that what the closing still changes is on disk before the sessions
    // are read back.
    SessionArchive::flushAll();
    const std::vector<HarnessSession*> restored = HarnessSession::sessions(project);
    ASSERT_EQ(restored.size(), 1u);
    const HarnessSession& again = *restored.front();
    // Proves that the restore took the path under test: without any rows moved to the archive all
    // 184 would still be here and the checks on the last row would show little.
    EXPECT_LT(again.items().size(), 120u) << "the start moved older rows to the archive";
    // Stops the test when there are no rows, because back() on an empty list is undefined.
    ASSERT_FALSE(again.items().empty());
    EXPECT_EQ(again.items().back().kind(), HarnessItem::Kind::note);
    EXPECT_EQ(again.items().back().text(), engineCompactHandoffNote);
    EXPECT_TRUE(HarnessExport::markdown(again, project).trimmed().endsWith(engineCompactHandoffNote))
        << HarnessExport::markdown(again, project).right(300).toStdString();
    const Json exported = parseJson(HarnessExport::json(again, project).toUtf8());
    const Json& messages = exported.at("messages");
    // The restored conversation holds fewer than 120 rows, so the export has to join the archived
    // ones with those on screen. A lower number would mean lost rows, a higher one rows written
    // twice.
    ASSERT_EQ(messages.size(), 184u) << "every turn and the note, each once";
    EXPECT_EQ(messages.back().value("kind", ""), "note");
    EXPECT_EQ(messages.back().value("text", ""), engineCompactHandoffNote.toStdString());
}
