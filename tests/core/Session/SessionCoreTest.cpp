/*
 * Feeds engine output to a SessionCore one line at a time and checks what its FakeSessionHost then
 * holds: transcript rows, recorded calls, phase and open questions. Messages are built as Json and
 * turned into text by line(), so they enter through ingest or ingestLegacy as engine output does.
 * Claude cases use the fixture's host and core, while Codex and agy cases build their own pair,
 * because the provider is chosen when the host is constructed. Within a test the steps build on
 * each other: row ids count up, calls pile up until cleared, and a later expectation often depends
 * on rows left by an earlier step.
 */
#include "tests/support/FakeSessionHost.h"
#include "core/Session/SessionCore.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Decodes the dumped bytes as UTF-8, so text outside ASCII reaches the core unchanged.
QString line(const Json& object)
{
    return QString::fromUtf8(dumpJson(object));
}

// Each pair is a question's text and its header. The text is the key its answer is given under,
// and the header labels that answer in the row. With asTurn set, the answer goes out as an
// ordinary message instead of as a reply to the request.
UserQuestionRequest request(const char* id, std::initializer_list<std::pair<const char*, const char*>> questions, bool asTurn = false)
{
    UserQuestionRequest r {.id = QString::fromUtf8(id), .answersAsTurn = asTurn};
    for (const auto& [text, header] : questions)
        r.questions.push_back({QString::fromUtf8(text), QString::fromUtf8(header), {}, false});
    return r;
}

class SessionCoreTest : public ::testing::Test {
protected:
    // Sets up what an asked question leaves behind: a note row named "question-" plus the request
    // id, and an entry in the host's list. Rows are appended but the list is replaced, so a second
    // call keeps old rows and drops questions still open.
    void openQuestions(std::vector<UserQuestionRequest> requests)
    {
        for (const auto& r : requests)
            host.rows.emplace_back(QStringLiteral("question-") + r.id, HarnessItem::Kind::note, QStringLiteral("asked"));
        // Moved only after the loop, which still reads the ids.
        host.questions = std::move(requests);
    }

    // Must stay declared before core: members are constructed in this order and destroyed in
    // reverse, so the host outlives the core that works on it.
    FakeSessionHost host {HarnessProvider::claude};
    SessionCore core {host};
};

TEST_F(SessionCoreTest, RowIDsTurnNumbersAndTheWedgedReply)
{
    // The next number after 4 would give h5, but a row already has that id, so the core goes on to
    // h6 and the counter ends at 6.
    core.counter = 4;
    host.rows.emplace_back(QStringLiteral("h5"), HarnessItem::Kind::note);
    EXPECT_EQ(core.nextID(), QStringLiteral("h6"));
    EXPECT_EQ(core.counter, 6);

    // Turn numbers are recovered from row ids: the highest number after the prefix, plus one. They
    // compare as numbers, so 12 beats 4 and gives 13. "codex-x-c" has no number and is passed
    // over, and the gemini row counts only for its own prefix.
    for (const char* id : {"codex-4-a", "codex-12-b", "gemini-9-1", "codex-x-c"})
        host.rows.emplace_back(QString::fromUtf8(id), HarnessItem::Kind::tool);
    EXPECT_EQ(core.nextTurn(0, QStringLiteral("codex-")), 13);
    EXPECT_EQ(core.nextTurn(0, QStringLiteral("other-")), 1);
    // The first argument is a lower bound: 20 is above the 12 found in the rows, so the result is
    // 21.
    EXPECT_EQ(core.nextTurn(20, QStringLiteral("codex-")), 21);
    EXPECT_EQ(core.nextTurn(0, QStringLiteral("gemini-")), 10);

    const auto assistant = [&](const char* text) { core.append(HarnessItem(core.nextID(), HarnessItem::Kind::assistant, QString::fromUtf8(text))); };
    // The surrounding blanks are ignored when the reply is compared, so this still marks the
    // session as wedged.
    assistant("  No response requested.\n");
    EXPECT_TRUE(host.wedged);
    // Neither a blank reply nor a note says that the model is answering again, so the mark stays
    // until a reply with real text arrives.
    assistant("   ");
    core.append(HarnessItem(core.nextID(), HarnessItem::Kind::note, QStringLiteral("x")));
    EXPECT_TRUE(host.wedged);
    assistant("Working on it");
    EXPECT_FALSE(host.wedged);
}

// The host may swap its whole transcript between two lines, so a row position remembered from
// before can point at another row. Results must reach the row that carries the id now.
TEST_F(SessionCoreTest, FindsRowsAfterTheHostReplacesItsTranscript)
{
    const auto toolRow = [](const char* id) { return HarnessItem({.id = QString::fromUtf8(id), .kind = HarnessItem::Kind::tool}); };
    const auto complete = [&](const char* id) {
        core.ingest(line({{"type", "user"}, {"message", {{"content", {{{"type", "tool_result"}, {"tool_use_id", id}, {"content", "ok"}}}}}}}));
    };
    host.rows = {toolRow("a"), toolRow("b")};
    complete("b");
    EXPECT_EQ(host.rows[1].status(), HarnessItem::Status::ok);
    // With the length unchanged, a check of the row count alone would miss the swap, and d's
    // result could be looked up in vain.
    host.rows = {toolRow("c"), toolRow("d")}; // same length, other rows
    complete("d");
    // Row b is gone by now. Its late result must touch no other row and record no "ran" call,
    // which is why the list below holds one entry for b and one for d.
    complete("b");
    EXPECT_EQ(host.rows[1].status(), HarnessItem::Status::ok);
    EXPECT_EQ(host.calls.filter(QStringLiteral("ran")), (QStringList {"ran b ok", "ran d ok"}));
    // Ids follow the rows that are present: h1 is taken, so h2 comes next, and after the swap to a
    // lone h3 the next is h4.
    host.rows = {HarnessItem(QStringLiteral("h1"), HarnessItem::Kind::note)};
    EXPECT_EQ(core.nextID(), QStringLiteral("h2"));
    host.rows.clear();
    host.rows.emplace_back(QStringLiteral("h3"), HarnessItem::Kind::note);
    EXPECT_EQ(core.nextID(), QStringLiteral("h4"));
}

TEST_F(SessionCoreTest, ToolResultTextsAndRefusals)
{
    // Parts with text are joined by a newline and the image part is skipped without leaving an
    // empty line. A value that is neither text nor parts, such as a number, gives an empty string,
    // as does a null pointer.
    const Json parts = Json::parse(R"([{"text":"a"},{"type":"image"},{"text":"b"}])");
    EXPECT_EQ(SessionCore::textOf(&parts), QStringLiteral("a\nb"));
    const Json number = 3;
    EXPECT_EQ(SessionCore::textOf(&number), QString());
    EXPECT_EQ(SessionCore::textOf(nullptr), QString());
    // The match is on particular wording: a sentence that merely speaks of requested permissions
    // is not taken for a refusal.
    EXPECT_TRUE(SessionCore::isPermissionRefusal(QStringLiteral("This command requires approval")));
    EXPECT_FALSE(SessionCore::isPermissionRefusal(QStringLiteral("Claude requested permissions to use Bash")));

    host.rows.push_back(HarnessItem({.id = QStringLiteral("t1"), .kind = HarnessItem::Kind::tool, .name = QStringLiteral("Bash")}));
    const auto result = [&](bool isError, const char* text) {
        core.ingest(line({{"type", "user"}, {"message", {{"content", {{{"type", "tool_result"}, {"tool_use_id", "t1"}, {"content", text}, {"is_error", isError}}}}}}}));
    };
    // The same words in a successful result are just output of the command. They count as a
    // refusal only when is_error is set.
    result(false, "it requires approval");
    EXPECT_EQ(host.refused, 0);
    result(true, "it requires approval");
    EXPECT_EQ(host.refused, 1);
    // The host can recognise refusals of its own beyond the built-in wording, and these raise the
    // same count.
    host.refusals.insert(QStringLiteral("blocked by policy"));
    result(true, "blocked by policy");
    EXPECT_EQ(host.refused, 2);
    // Each of the three results reports a run, although they all belong to one call and the row
    // already had a status after the first.
    EXPECT_EQ(host.calls.filter(QStringLiteral("ran t1")).size(), 3);
    EXPECT_EQ(host.rows[0].status(), HarnessItem::Status::error);
}

TEST_F(SessionCoreTest, ClaudeResultsAndSystemEvents)
{
    // An empty result text and an absent one both end the turn without adding an empty assistant
    // row.
    core.ingest(line({{"type", "result"}, {"is_error", false}, {"result", ""}}));
    core.ingest(line({{"type", "result"}, {"is_error", false}}));
    EXPECT_TRUE(host.rows.empty());
    EXPECT_EQ(host.calls, (QStringList {"finish completed", "finish completed"})); // results without uuid always count

    host.rows.emplace_back(QStringLiteral("a"), HarnessItem::Kind::assistant, QStringLiteral("Streamed"));
    host.calls.clear();
    // The streamed row wins over the result's text: no second row appears, and the output handed
    // to the host is "Streamed", not "Different text".
    core.ingest(line({{"type", "result"}, {"is_error", false}, {"result", "Different text"}}));
    EXPECT_EQ(host.rows.size(), 1u);
    EXPECT_EQ(host.calls, (QStringList {"output Streamed", "finish completed"}));

    host.claudeSession = QStringLiteral("s1");
    host.calls.clear();
    // An init that repeats the known session id, or carries an empty one, is no change of session
    // and must not reach the host as one.
    core.ingest(line({{"type", "system"}, {"subtype", "init"}, {"session_id", "s1"}}));
    core.ingest(line({{"type", "system"}, {"subtype", "init"}, {"session_id", ""}}));
    EXPECT_TRUE(host.calls.isEmpty());
    // A status other than a known activity must not move the phase, so "idle" leaves preparing in
    // place. A retry notice does move it, even with no attempt, delay or status given.
    host.phase = SessionEnginePhase::preparing;
    core.ingest(line({{"type", "system"}, {"subtype", "status"}, {"status", "idle"}}));
    EXPECT_EQ(host.phase, SessionEnginePhase::preparing);
    core.ingest(line({{"type", "system"}, {"subtype", "api_retry"}}));
    EXPECT_EQ(host.phase, SessionEnginePhase::retrying);

    // The retrieved text is committed before the compaction, since compaction may drop it from the
    // engine's memory. After the boundary the same text has to carry a retrievalKey although it
    // was committed before. The boundary also ends the retrying phase set above.
    const auto packet = host.engineContext().prepare({}, QStringLiteral("retrieved"));
    host.engineContext().committed(packet);
    core.ingest(line({{"type", "system"}, {"subtype", "compact_boundary"}}));
    EXPECT_EQ(host.phase, SessionEnginePhase::running);
    EXPECT_TRUE(host.engineContext().prepare({}, QStringLiteral("retrieved")).retrievalKey);
}

TEST_F(SessionCoreTest, AcknowledgementsAndRouting)
{
    // An acknowledgement needs a well-formed uuid to match a sent message, so this line is not
    // reported to the host.
    core.ingest(line({{"type", "user"}, {"uuid", "not-a-uuid"}, {"message", {{"content", "hi"}}}}));
    EXPECT_TRUE(host.calls.isEmpty());

    FakeSessionHost codexHost(HarnessProvider::codex);
    SessionCore codex(codexHost);
    // A Claude line in a Codex conversation takes the untyped road: no rate-limit bookkeeping there.
    codex.ingest(line({{"type", "rate_limit_event"}, {"rate_limit_info", {{"status", "allowed"}}}}));
    EXPECT_FALSE(codex.lastRateLimit());
    core.ingest(line({{"type", "rate_limit_event"}, {"rate_limit_info", {{"status", "allowed"}}}}));
    EXPECT_EQ(core.lastRateLimit()->status, QStringLiteral("allowed"));
    // An event without rate_limit_info brings no news, so the last known state is kept rather than
    // cleared.
    core.ingest(line({{"type", "rate_limit_event"}}));
    EXPECT_EQ(core.lastRateLimit()->status, QStringLiteral("allowed"));

    // Broker notices: a failed control request, an undelivered turn.
    core.ingest(line({{"type", "_control_error"}, {"request_id", "r"}}));
    // Adds no row of its own, so the only row is the control error's. The turn ends as uncertain,
    // because nobody can tell whether the engine received it.
    core.ingest(line({{"type", "_delivery_failed"}}));
    ASSERT_EQ(host.rows.size(), 1u);
    EXPECT_EQ(describe(host.rows[0]), QStringLiteral("h1|note|Agent control request failed.|error"));
    EXPECT_EQ(host.calls.last(), QStringLiteral("finish uncertain"));

    // An untyped agy step without usage is not fed to usage accounting.
    FakeSessionHost agyHost(HarnessProvider::gemini);
    SessionCore agy(agyHost);
    // A step without a body is still acknowledged, like the one after it. The exact list also
    // proves that neither step recorded a usage call.
    agy.ingestLegacy(line({{"event", "step_update"}}));
    agy.ingestLegacy(line({{"event", "step_update"}, {"step_update", {{"step_index", 1}, {"step_type", "x"}}}}));
    EXPECT_EQ(agyHost.calls, (QStringList {"ack", "ack"}));
    // A line that does not parse is dropped before it can count as an acknowledgement.
    agy.ingestLegacy(QStringLiteral("not json"));
    EXPECT_EQ(agyHost.calls.size(), 2);
}

TEST_F(SessionCoreTest, ClosingQuestions)
{
    openQuestions({request("a", {{"A?", "h"}}), request("b", {{"B?", "h"}}), request("c", {{"C?", "h"}})});
    // Closing by id removes that one question and rewrites its row; the neighbours on both sides
    // stay open and keep their text.
    core.closeUserQuestions(QStringLiteral("b"));
    EXPECT_EQ(host.questions.size(), 2u);
    EXPECT_EQ(host.rows[1].text(), QStringLiteral("Question cancelled"));
    EXPECT_EQ(host.rows[0].text(), QStringLiteral("asked"));
    core.closeUserQuestions(QStringLiteral("zzz"));
    EXPECT_EQ(host.questions.size(), 2u);
    // No id means every open question, while the unknown id above closed none.
    core.closeUserQuestions(std::nullopt);
    EXPECT_TRUE(host.questions.empty());
    for (const HarnessItem& row : host.rows)
        EXPECT_EQ(row.text(), QStringLiteral("Question cancelled"));
    // A control_cancel_request closes its question too.
    core.ingest(line(Json::parse(R"({"type":"control_request","request_id":"q","request":{"subtype":"can_use_tool","tool_name":"AskUserQuestion",
        "input":{"questions":[{"question":"Go?","header":"","options":[{"label":"y","description":""},{"label":"n","description":""}],"multiSelect":false}]}}})")));
    // The question is listed under the control request's request_id, which is how the cancel below
    // finds it.
    EXPECT_EQ(host.questions.size(), 1u);
    core.ingest(line({{"type", "control_cancel_request"}, {"request_id", "q"}}));
    EXPECT_TRUE(host.questions.empty());
    EXPECT_EQ(host.rows.back().text(), QStringLiteral("Question cancelled"));
}

TEST_F(SessionCoreTest, AnsweringQuestions)
{
    // Answers are accepted only while a process is there to take them; the last step of this test
    // resets it to show the other side.
    host.process = QUuid::createUuid();
    openQuestions({request("two", {{"Which?", "Pick"}, {"When?", "Time"}}), request("turn", {{"Name?", "N"}}, true)});
    const UserQuestionRequest::Answers both {{QStringLiteral("Which?"), QStringLiteral("A")}, {QStringLiteral("When?"), QStringLiteral("now")}};

    // Answers must fit the request exactly. An answer to a question that was not asked, a blank
    // answer and an unknown request id are each turned away before the host is called, so the
    // request remains whole and can be answered again.
    auto extra = both;
    extra[QStringLiteral("Why?")] = QStringLiteral("x");
    core.answerQuestion(QStringLiteral("two"), extra);
    auto blank = both;
    blank[QStringLiteral("When?")] = QStringLiteral("  ");
    core.answerQuestion(QStringLiteral("two"), blank);
    core.answerQuestion(QStringLiteral("nope"), both);
    EXPECT_TRUE(host.calls.isEmpty());

    // A failed delivery leaves both the question and its row as they were, so the same answer can
    // be given again, as happens next.
    host.answerDelivered = false;
    core.answerQuestion(QStringLiteral("two"), both);
    EXPECT_EQ(host.questions.size(), 2u);
    EXPECT_EQ(host.rows[0].text(), QStringLiteral("asked"));

    host.answerDelivered = true;
    core.answerQuestion(QStringLiteral("two"), both);
    // The row is built from header and answer for each question, in the order they were asked,
    // joined by a middle dot.
    EXPECT_EQ(host.rows[0].text(), QStringLiteral("Pick: A · Time: now"));
    ASSERT_EQ(host.questions.size(), 1u);

    // This request answers as a turn, so the host is asked to send the bare answer text, without
    // the header.
    core.answerQuestion(QStringLiteral("turn"), {{QStringLiteral("Name?"), QStringLiteral("Ada")}});
    EXPECT_EQ(host.calls.last(), QStringLiteral("send Ada"));
    EXPECT_EQ(host.questions.size(), 1u); // stays listed until closed

    host.process.reset();
    // Replaces the list, so the one question left at the end is "late" and not the earlier "turn":
    // without a process its answer closes nothing.
    openQuestions({request("late", {{"Q?", "H"}})});
    core.answerQuestion(QStringLiteral("late"), {{QStringLiteral("Q?"), QStringLiteral("a")}});
    EXPECT_EQ(host.questions.size(), 1u);
}

TEST_F(SessionCoreTest, CodexThreadsAndFailures)
{
    FakeSessionHost codexHost(HarnessProvider::codex);
    SessionCore codex(codexHost);
    // The thread the engine announces is the one the host already knows, so there is no thread
    // change to report and just the usage call remains.
    codexHost.codexThread = QStringLiteral("t1");
    codex.ingest(line({{"type", "thread.started"}, {"thread_id", "t1"}}));
    EXPECT_EQ(codexHost.calls, (QStringList {"usage"}));

    // The failure carries no message, so the row falls back to a fixed text and the startup text
    // left from earlier is cleared rather than shown as the cause.
    codexHost.startup = QStringLiteral("earlier");
    codexHost.calls.clear();
    codex.ingest(line({{"type", "turn.failed"}}));
    EXPECT_FALSE(codexHost.startup);
    EXPECT_EQ(describe(codexHost.rows.back()), QStringLiteral("h1|note|the turn failed|error"));
    EXPECT_EQ(codexHost.calls, (QStringList {"resumeLost? -", "finish failed"}));

    // The 429 status, not the wording, makes this a rate limit. With a real message the startup
    // text is set, prefix included.
    codex.ingest(line({{"type", "turn.failed"}, {"error", {{"message", "boom"}, {"code", "x"}, {"status", 429}}}}));
    EXPECT_EQ(codexHost.startup, QStringLiteral("Rate limited — wait before sending again: boom"));

    // When the host answers that the resumed thread is lost, it takes over: the core adds no error
    // row and does not finish the turn, so the call list stops at the question.
    codexHost.resumeLost = true;
    const std::size_t rows = codexHost.rows.size();
    codexHost.calls.clear();
    codex.ingest(line({{"type", "turn.failed"}, {"error", {{"message", "thread not found"}}}}));
    EXPECT_EQ(codexHost.rows.size(), rows);
    EXPECT_EQ(codexHost.calls, (QStringList {"resumeLost? thread not found"}));
    codex.ingest(line({{"type", "error"}, {"message", ""}}));
    EXPECT_EQ(codexHost.rows.size(), rows);
}

TEST_F(SessionCoreTest, AgyRunsAndResults)
{
    FakeSessionHost agyHost(HarnessProvider::gemini);
    SessionCore agy(agyHost);
    // An init without a conversation id starts a turn but cannot tell whether the old conversation
    // was resumed, so resuming is kept. The next init names another id, which settles it as lost
    // history.
    agyHost.resuming = QStringLiteral("old");
    agy.ingest(line({{"event", "init"}}));
    EXPECT_EQ(agyHost.resuming, QStringLiteral("old"));
    EXPECT_EQ(agy.geminiTurn, 1);
    EXPECT_TRUE(agyHost.busy);
    agy.ingest(line({{"event", "init"}, {"conversation_id", "new"}}));
    EXPECT_TRUE(agyHost.calls.contains(QStringLiteral("settle historyLost gemini continuing")));
    EXPECT_FALSE(agyHost.resuming);

    const auto step = [&](int index, const char* type, const char* state, const char* delta) {
        agy.ingest(line({{"event", "step_update"}, {"step_update", {{"step_index", index}, {"step_type", type}, {"state", state}, {"text_delta", delta}}}}));
    };
    // The second init began turn 2, so this row becomes gemini-2-1. The reply is trimmed of the
    // blanks around it.
    step(1, "agent_response", "DONE", "  Early reply \n");
    EXPECT_EQ(agyHost.rows.back().text(), QStringLiteral("Early reply"));
    // The summary is the first text parameter in key order: Includes sorts before Query, so "*.c"
    // is shown and not "x".
    agy.ingest(line({{"event", "step_update"}, {"step_update", {{"step_index", 2}, {"step_type", "tool"}, {"state", "DONE"}, {"tool_name", "grep_search"}, {"tool_info", {{"parameters", {{"Query", "x"}, {"Includes", "*.c"}}}}}}}}));
    EXPECT_EQ(agyHost.rows.back().summary(), QStringLiteral("*.c"));
    // The reply of step 1 was DONE, so the final response gets a row of its own instead of
    // overwriting it. The denied action has no name to show, yet the denial is still noted.
    agy.ingest(line({{"event", "result"}, {"result", {{"response", "Final"}}}, {"denied_actions", {{{"other", 1}}}}}));
    EXPECT_EQ(describe(agyHost.rows), (QStringList {"gemini-2-1|assistant|Early reply|folds", "gemini-2-2|tool||grep_search|*.c|ok|",
                                                     "h1|assistant|Final", "h2|note|agy denied: |error"}));
    agyHost.calls.clear();
    agy.ingest(line({{"event", "init"}, {"conversation_id", "new"}}));
    // An empty response and an empty list of denials add no rows, and the final response of the
    // earlier turn is not overwritten by nothing.
    agy.ingest(line({{"event", "result"}, {"result", {{"response", ""}}}, {"denied_actions", Json::array()}}));
    EXPECT_EQ(agyHost.rows.size(), 4u);
    EXPECT_EQ(agyHost.record.finalResponse, QStringLiteral("Final"));
    EXPECT_TRUE(agyHost.calls.contains(QStringLiteral("finish completed")));
}

TEST_F(SessionCoreTest, AgyKeepsTheWholeAnswerOfAReplyCutMidStream)
{
    struct Case {
        const char* name;
        Json result;
        QStringList rows;
        const char* finish;
    };
    const std::vector<Case> cases {
        {"the complete response replaces the cut text", Json {{"response", "Reply to: hello, all of it"}},
         {"gemini-1-1|assistant|Reply to: hello, all of it"}, "finish completed"},
        {"a failed turn keeps what arrived and says why", Json {{"status", "ERROR"}, {"error", "API Error: 500"}},
         {"gemini-1-1|assistant|Reply to: <re|folds", "h1|note|API Error: 500|error"}, "finish failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSessionHost agyHost(HarnessProvider::gemini);
        SessionCore agy(agyHost);
        agy.ingest(line({{"event", "init"}, {"conversation_id", "c"}}));
        // The step stays RUNNING, so its text is unfinished. A complete response may then replace
        // it in place under the same id, whereas a failed turn keeps the fragment and adds the
        // error below it.
        agy.ingest(line({{"event", "step_update"},
                         {"step_update", {{"step_index", 1}, {"step_type", "agent_response"}, {"state", "RUNNING"}, {"text_delta", "Reply to: <re"}}}}));
        agy.ingest(line({{"event", "result"}, {"result", c.result}}));
        EXPECT_EQ(describe(agyHost.rows).join(" ; ").toStdString(), c.rows.join(" ; ").toStdString());
        EXPECT_TRUE(agyHost.calls.contains(QString::fromUtf8(c.finish))) << agyHost.calls.join(", ").toStdString();
    }
}

TEST_F(SessionCoreTest, AgySubagentMediaAndRefresh)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("sub.log"));
    // Opening write-only truncates, so each call replaces the whole log, and the file is closed on
    // return, before the core reads it.
    const auto write = [&](const QByteArray& bytes) {
        QFile file(log);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    // The log exists but is empty when the subagent finishes, so its row starts with no result and
    // has to be filled in later.
    write("");
    FakeSessionHost agyHost(HarnessProvider::gemini);
    SessionCore agy(agyHost);
    agy.ingest(line({{"event", "init"}}));
    const Json subagentStep = {{"event", "step_update"},
                               {"step_update", {{"step_index", 3}, {"step_type", "subagent"}, {"state", "DONE"},
                                                {"subagent_info", {{"subagents", {{{"type_name", "painter"}, {"log_uri", "file://" + log.toStdString()}}}}}}}}};
    agy.ingest(line(subagentStep));
    EXPECT_EQ(agyHost.rows.back().result(), QString());
    EXPECT_EQ(agyHost.rows.back().status(), HarnessItem::Status::ok);

    // The first line names one path twice, once as a file URI, and yields one entry. The second is
    // cut off in the middle and is skipped without losing the third.
    write("{\"media\":[{\"uri\":\"file:///tmp/a.png\"},{\"uri\":\"/tmp/a.png\"}]}\n{\"media\":[{\"ur\n"
          "{\"media\":[{\"uri\":\"/tmp/b.png\"}]}\n");
    EXPECT_EQ(SessionCore::geminiSubagentMedia(log), (QStringList {"/tmp/a.png", "/tmp/b.png"}));
    EXPECT_EQ(SessionCore::geminiSubagentMedia(QStringLiteral("relative.log")), QStringList());
    // The log is a path the engine named: a FIFO there is passed over, not waited on.
    const QString fifo = QFileInfo(log).path() + QStringLiteral("/fifo.log");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(SessionCore::geminiSubagentMedia(QStringLiteral("file://") + fifo), QStringList());
    // The step itself has nothing to show, but its arrival makes the core read the log again and
    // fill in the finished subagent's row.
    agy.ingest(line({{"event", "step_update"}, {"step_update", {{"step_index", 4}, {"step_type", "system_message"}, {"text", "   "}}}}));
    EXPECT_EQ(agyHost.rows.back().result(), QStringLiteral("/tmp/a.png\n/tmp/b.png"));
    EXPECT_EQ(agyHost.rows.size(), 1u); // a blank system message adds nothing
}

} // namespace

// Standard error arrives wrapped in a Json line, and the provider decides how it reads: Codex and
// agy get friendlier notes for known troubles, Claude keeps its own words.
TEST_F(SessionCoreTest, StandardErrorLines)
{
    const auto stderrLine = [](SessionCore& core, const QString& text) { core.ingest(line({{"type", "_stderr"}, {"text", text.toStdString()}})); };
    const auto mcp = [](const char* host) {
        return QStringLiteral("2026-12-17T08:00:00.123Z ERROR rmcp::transport::worker: AuthRequired "
                              "resource_metadata=\"https://%1/.well-known/oauth-protected-resource\"")
            .arg(QString::fromUtf8(host));
    };
    const auto mcpNote = [](const char* host) {
        return QStringLiteral("An MCP server in your Codex account (%1) needs sign-in — it's skipped for this thread.")
            .arg(QString::fromUtf8(host));
    };

    FakeSessionHost codexHost(HarnessProvider::codex);
    SessionCore codex(codexHost);
    // The server's host name is lowered before it is compared, so the two spellings give one note.
    stderrLine(codex, mcp("MCP.Example.com"));
    stderrLine(codex, mcp("mcp.example.com"));
    // A note already in the transcript counts as given: no second row appears, but the server
    // still joins the noted set checked below.
    codexHost.rows.emplace_back(QStringLiteral("x"), HarnessItem::Kind::note, mcpNote("other.example"));
    stderrLine(codex, mcp("other.example"));
    codex.ingest(line({{"type", "_stderr"}, {"text", ""}}));
    codex.ingest(line({{"type", "_stderr"}}));
    // With no thread known yet, this is an ordinary error row. Once codexThread is set, the same
    // words mark the conversation as missing and add no row.
    stderrLine(codex, QStringLiteral("thread not found"));
    stderrLine(codex, QStringLiteral("HTTP 429 Too Many Requests"));
    EXPECT_FALSE(codexHost.missing);
    codexHost.codexThread = QStringLiteral("t1");
    stderrLine(codex, QStringLiteral("Thread not found: t1"));
    EXPECT_TRUE(codexHost.missing);
    // Reset so that the next line has to set it again by its own, different wording.
    codexHost.missing = false;
    stderrLine(codex, QStringLiteral("Error: No conversation found with session ID t1"));
    EXPECT_TRUE(codexHost.missing);
    expectLines(describe(codexHost.rows), {
        "h1|note|" + mcpNote("mcp.example.com"),
        "x|note|" + mcpNote("other.example"),
        "h2|note|thread not found|error",
        "h3|note|Rate limited — wait before sending again: HTTP 429 Too Many Requests|error",
    });
    EXPECT_EQ(codex.codexMCPServersNoted(), (QSet<QString> {"mcp.example.com", "other.example"}));

    FakeSessionHost agyHost(HarnessProvider::gemini);
    SessionCore agy(agyHost);
    const QString prompt = QStringLiteral("Please visit the following URL to authorize the application:");
    const QString signIn = QStringLiteral(
        "Not signed in — sign in to the CLI, then send again: agy is not signed in (it asked for a Google sign-in).");
    stderrLine(agy, prompt);
    // The address belongs to the sign-in prompt before it and must not become a row.
    stderrLine(agy, QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth?client_id=1"));
    // Repeats are held back only within a turn: a new user row allows the same note again, here as
    // h2.
    agyHost.rows.emplace_back(QStringLiteral("turn-2"), HarnessItem::Kind::user, QStringLiteral("again"));
    stderrLine(agy, prompt);
    agyHost.rows.push_back(HarnessItem({.id = QStringLiteral("r"), .kind = HarnessItem::Kind::note,
                                        .text = QStringLiteral("Rate limited — wait before sending again: quota exhausted"),
                                        .isError = true}));
    stderrLine(agy, QStringLiteral("error: quota exhausted")); // an echo of the note above
    agyHost.rows.emplace_back(QStringLiteral("turn-3"), HarnessItem::Kind::user, QStringLiteral("more"));
    // The earlier rate-limit note lies before the user row turn-3, so this is no longer an echo
    // and is shown as h3.
    stderrLine(agy, QStringLiteral("error: quota exhausted"));
    stderrLine(agy, QStringLiteral("No conversation found with session ID c1"));
    EXPECT_TRUE(agyHost.missing);
    expectLines(describe(agyHost.rows), {
        "h1|note|" + signIn + "|error",
        "turn-2|user|again",
        "h2|note|" + signIn + "|error",
        "r|note|Rate limited — wait before sending again: quota exhausted|error",
        "turn-3|user|more",
        "h3|note|Rate limited — wait before sending again: error: quota exhausted|error",
    });

    host.rows.clear();
    stderrLine(core, QStringLiteral("Error: No conversation found with session ID abc"));
    EXPECT_TRUE(host.missing);
    EXPECT_TRUE(host.rows.empty());
    // For Claude neither the 429 nor the sign-in prompt is recognised: both stay as written,
    // without the prefix or the advice the other two get.
    stderrLine(core, QStringLiteral("HTTP 429 Too Many Requests"));
    stderrLine(core, prompt);
    expectLines(describe(host.rows), {"h1|note|HTTP 429 Too Many Requests|error", "h2|note|" + prompt + "|error"});
}

TEST_F(SessionCoreTest, CodexItemTypesToRows)
{
    struct Case {
        Json item;
        const char* row;
    };
    // Tool rows read id, kind, text, name, summary, status, result. A change without a kind reads
    // as an update, arguments that are no object are wrapped in one, and an item type without a
    // mapping, such as collab_call, becomes a tool row named after its type.
    const Case cases[] = {
        {{{"type", "agent_message"}, {"text", "Done."}}, "codex-1-i|assistant|Done.|folds"},
        {{{"type", "reasoning"}, {"text", "**Plan**"}}, "codex-1-i|thinking|**Plan**"},
        {{{"type", "command_execution"}, {"command", "make"}, {"aggregated_output", "ok\n"}, {"exit_code", 0}, {"status", "completed"}},
         "codex-1-i|tool||Bash|make|ok|ok\n"},
        {{{"type", "file_change"}, {"changes", {{{"path", "/p/a.c"}}, {{"path", "/p/b.c"}, {"kind", "add"}}}}, {"status", "completed"}},
         "codex-1-i|tool||Edit|a.c, b.c|ok|update /p/a.c\nadd /p/b.c"},
        {{{"type", "mcp_tool_call"}, {"server", "docs"}, {"tool", "find"}, {"arguments", "x"}, {"status", "completed"}},
         R"(codex-1-i|tool||docs.find|{"arguments":"x"}|ok|)"},
        {{{"type", "web_search"}, {"query", "qt"}}, "codex-1-i|tool||WebSearch|qt|ok|"},
        {{{"type", "todo_list"}, {"items", {{{"text", "a"}}, {{"text", "b"}}}}}, "codex-1-i|tool||TodoWrite|a · b|ok|"},
        {{{"type", "error"}}, "codex-1-i|note|Codex reported a warning"}, // codex goes on after it
        {{{"type", "collab_call"}, {"status", "completed"}}, "codex-1-i|tool||collab_call||ok|"},
    };
    for (const auto& c : cases) {
        FakeSessionHost codexHost(HarnessProvider::codex);
        SessionCore codex(codexHost);
        // Starts turn 1, the middle part of the expected id: turn 1 and item "i" give codex-1-i.
        codex.ingest(line({{"type", "turn.started"}}));
        Json item = c.item;
        item["id"] = "i";
        codex.ingest(line({{"type", "item.completed"}, {"item", item}}));
        expectLines(describe(codexHost.rows), {QString::fromUtf8(c.row)});
    }
}

TEST_F(SessionCoreTest, AgyToolStepsToRows)
{
    struct Case {
        const char* state;
        Json info;
        const char* row;
    };
    // Edit tools show the file name as summary and fall back to the full path as result when there
    // is no output; a relative path is resolved against /work/proj. Write shows the path even
    // though it has output. On ERROR the error message beats partial output, and a fixed text
    // stands in when there is none. ACTIVE and RUNNING are both pending, and a step without a name
    // is called "tool".
    const Case cases[] = {
        {"DONE", {{"name", "run_command"}, {"parameters", {{"CommandLine", "ls"}}}, {"output", "a.c"}}, "gemini-1-4|tool||Bash|ls|ok|a.c"},
        {"DONE", {{"name", "write_to_file"}, {"parameters", {{"TargetFile", "src/app.c"}}}, {"output", "written"}},
         "gemini-1-4|tool||Write|app.c|ok|/work/proj/src/app.c"},
        {"DONE", {{"name", "replace_file_content"}, {"parameters", {{"AbsolutePath", "/x/b.c"}}}, {"output", "patched"}},
         "gemini-1-4|tool||Edit|b.c|ok|patched"},
        {"ACTIVE", {{"name", "multi_replace_file_content"}, {"parameters", {{"path", "c.c"}}}}, "gemini-1-4|tool||Edit|c.c|pending|/work/proj/c.c"},
        {"DONE", {{"name", "sed_file"}, {"parameters", Json::object()}}, "gemini-1-4|tool||Edit||ok|"},
        {"DONE", {{"name", "notebook_edit"}, {"parameters", {{"NotebookPath", "/n/a.ipynb"}}}}, "gemini-1-4|tool||NotebookEdit|a.ipynb|ok|/n/a.ipynb"},
        {"DONE", {{"name", "grep_search"}, {"parameters", {{"Zeta", "z"}, {"Query", "needle"}, {"Alpha", 1}}}}, "gemini-1-4|tool||grep_search|needle|ok|"},
        {"ERROR", {{"name", "view_file"}, {"parameters", {{"AbsolutePath", "/m.c"}}}, {"output", "partial"}, {"error", {{"message", "no such file"}}}},
         "gemini-1-4|tool||view_file|/m.c|error|no such file|error"},
        {"ERROR", {{"name", "view_file"}, {"output", "partial"}}, "gemini-1-4|tool||view_file||error|the tool failed|error"},
        {"RUNNING", {{"parameters", {{"x", "y"}}}}, "gemini-1-4|tool||tool|y|pending|"},
    };
    for (const auto& c : cases) {
        FakeSessionHost agyHost(HarnessProvider::gemini);
        SessionCore agy(agyHost);
        agy.ingest(line({{"event", "init"}, {"conversation_id", "c1"}}));
        // Here the tool's name sits inside tool_info, while AgyRunsAndResults gives it as
        // tool_name on the step; both forms must yield a named row.
        agy.ingest(line({{"event", "step_update"},
                         {"step_update", {{"step_index", 4}, {"step_type", "tool"}, {"state", c.state}, {"tool_info", c.info}}}}));
        expectLines(describe(agyHost.rows), {QString::fromUtf8(c.row)});
    }
}
