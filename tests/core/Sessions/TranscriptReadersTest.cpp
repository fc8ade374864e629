/*
 * Feeds transcript files to the Codex, Gemini and Claude readers and compares the rows that come
 * out with a written-out list. A Codex or Gemini test goes from bytes to a file in the home folder
 * to `transcript(path)`, which gives no value when the file cannot be read; a Claude transcript is
 * first parsed into events and then turned into rows. The line reader and the title function
 * beneath are tested on their own first. The last test starts one step earlier: it lays recordings
 * out in engine home folders and lets discovery find them.
 */
#include "tests/core/Sessions/ArchiveFixture.h"

#include "core/Sessions/CodexSessionIndex.h"
#include "core/Sessions/EngineSessionDiscovery.h"
#include "core/Sessions/GeminiSessionIndex.h"
#include "core/Sessions/SessionJSONLines.h"
#include "core/Trajectory/TrajectoryParser.h"
#include "core/Trajectory/TrajectoryTranscript.h"

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Returns the path it wrote to, so a test can pass the call straight to a reader. The extension in
// `name` matters: the Gemini reader takes ".jsonl" line by line and ".json" as one document.
QString readerFile(const QString& name, const QByteArray& bytes)
{
    const QString path = QDir::homePath() + "/readers/" + name;
    writeFile(path, bytes);
    return path;
}

} // namespace

TEST(SessionJSONLines, ReadsEveryObjectLine)
{
    // Three objects are mixed with a blank line, an array, a bare number and text that is not
    // JSON, and just the objects reach the callback. Some lines end in "\r\n" and the last has no
    // line break at all, so seeing 3 proves that the tail of the file is not lost.
    const QString path = readerFile("a.jsonl", "{\"n\":1}\n\n[1,2]\n7\nnot json\r\n{\"n\":2}\r\n{\"n\":3}");
    QList<int> seen;
    EXPECT_TRUE(SessionJSONLines::read(path, [&](const Json& line) {
        seen << line.at("n").get<int>();
        return true;
    }));
    EXPECT_EQ(seen, (QList<int> {1, 2, 3}));
    seen.clear();
    // A callback that returns false ends the reading, so the objects holding 2 and 3 are not
    // delivered.
    SessionJSONLines::read(path, [&](const Json& line) {
        seen << line.at("n").get<int>();
        return false;
    });
    EXPECT_EQ(seen, QList<int> {1});
    EXPECT_FALSE(SessionJSONLines::read(QDir::homePath() + "/missing.jsonl", [](const Json&) { return true; }));
}

TEST(SessionJSONLines, Titles)
{
    EXPECT_EQ(SessionJSONLines::title("abc"), "abc");
    // Runs of line breaks become a single space and the outer blanks go, so a prompt of several
    // lines fits on one.
    EXPECT_EQ(SessionJSONLines::title("  one\ntwo\r\n\nthree  "), "one two three");
    // 70 characters are cut to the first 60, with no ellipsis added.
    EXPECT_EQ(SessionJSONLines::title(QString(70, 'x')), QString(60, 'x'));
    // A prompt that is nothing but a tagged context block has no title at all, which differs from
    // having an empty one.
    EXPECT_FALSE(SessionJSONLines::title("<thread-updates>only context</thread-updates>\n"));
    // An opening tag without its closing one is cut too, and the text ahead of it stays.
    EXPECT_EQ(SessionJSONLines::title("Fix it<opened-by thread=\"x\">"), "Fix it");
}

TEST(CodexSessionIndex, MessagesAndToolCalls)
{
    // Longer than the 240 characters a summary keeps, so the cut can be seen below.
    const QString arguments(300, 'a');
    // Nine lines give five rows. The session_meta, the reasoning, the event_msg and the user
    // message holding just an image make none. The assistant's payload has no "type" of its own
    // and still counts as a message.
    const QString path = readerFile("rollout.jsonl",
        R"({"type":"session_meta","payload":{"id":"x"}})" "\n"
        R"({"type":"response_item","payload":{"type":"message","role":"user","content":[{"type":"input_text","text":"Question"},{"type":"input_text","text":"two"}]}})" "\n"
        R"({"type":"response_item","payload":{"type":"message","role":"user","content":[{"type":"input_image"}]}})" "\n"
        R"({"type":"response_item","payload":{"type":"reasoning","summary":[]}})" "\n"
        R"({"type":"response_item","payload":{"type":"function_call","name":"shell","arguments":")" + arguments.toUtf8() + R"("}})" "\n"
        R"({"type":"response_item","payload":{"type":"custom_tool_call","input":"*** Begin Patch"}})" "\n"
        R"({"type":"response_item","payload":{"type":"function_call"}})" "\n"
        R"({"type":"response_item","payload":{"role":"assistant","content":[{"type":"output_text","text":"Answer"}]}})" "\n"
        R"({"type":"event_msg","payload":{"type":"agent_message","message":"not a row"}})" "\n");
    const auto rows = CodexSessionIndex::transcript(path);
    ASSERT_TRUE(rows);
    // Asserted, not expected, because the indexed reads below would run past the end of a shorter
    // list.
    ASSERT_EQ(rows->size(), 5u);
    // The numbers count the rows kept and not the lines read: the answer stands on the eighth line
    // and is codex-4.
    EXPECT_EQ(rowIDs(*rows), (QStringList {"codex-0", "codex-1", "codex-2", "codex-3", "codex-4"}));
    EXPECT_EQ((*rows)[0].text(), "Question\ntwo");
    EXPECT_EQ((*rows)[0].kind(), HarnessItem::Kind::user);
    EXPECT_EQ((*rows)[1].name(), "shell");
    EXPECT_EQ((*rows)[1].summary(), arguments.left(240));
    // The calls in this file have no call_id and count as finished. In the next test a call with
    // an id but no output stays pending.
    EXPECT_EQ((*rows)[1].status(), HarnessItem::Status::ok);
    // A call without a name is shown as "Tool", and its summary comes from "input" when there are
    // no "arguments".
    EXPECT_EQ((*rows)[2].name(), "Tool");
    EXPECT_EQ((*rows)[2].summary(), "*** Begin Patch");
    // With neither arguments nor input, the summary falls back to the name as well.
    EXPECT_EQ((*rows)[3].summary(), "Tool");
    EXPECT_EQ((*rows)[4].kind(), HarnessItem::Kind::assistant);
    EXPECT_FALSE(CodexSessionIndex::transcript(QDir::homePath() + "/missing.jsonl"));
}

// A shell command reads as the live conversation showed it, whichever form
// its output took; the app's briefing ahead of the first prompt is no row.
TEST(CodexSessionIndex, CommandsAndTheAppsBriefing)
{
    // `dump()` without an indent writes the object on one line and escapes line breaks inside
    // strings, so a text of several lines still makes one JSON line.
    const auto line = [](const Json& payload) {
        return QByteArray::fromStdString(Json({{"type", "response_item"}, {"payload", payload}}).dump()) + '\n';
    };
    const auto user = [](const std::string& text) {
        return Json({{"type", "message"}, {"role", "user"}, {"content", {{{"type", "input_text"}, {"text", text}}}}});
    };
    // The arguments are a string that itself holds JSON, so the reader has to parse a second time
    // to reach "cmd".
    const auto call = [](const char* id, const char* command) {
        return Json({{"type", "function_call"}, {"name", "exec_command"}, {"call_id", id},
                     {"arguments", Json({{"cmd", command}}).dump()}});
    };
    const auto output = [](const char* id, const std::string& text) {
        return Json({{"type", "function_call_output"}, {"call_id", id}, {"output", text}});
    };
    // The first message wraps the prompt in the app's words: a tagged briefing, untagged lines
    // after it and a closing language tag. Just "Fix the build" may remain. The second message is
    // briefing alone and gives no row.
    const QString path = readerFile("commands.jsonl",
        line(user("<how-this-thread-works>\nYou are the main agent.\n</how-this-thread-works>\nKeep small work here.\n\n"
                  "Follow the rules.\n\nFix the build\n\n<reply-language>The person is writing in English.</reply-language>\n\n"))
            + line(user("<how-this-thread-works>\nonly the app's words\n</how-this-thread-works>\n"))
            + line(call("c1", "make"))
            + line(output("c1", "Chunk ID: 1\nWall time: 0.1 seconds\nProcess exited with code 2\nOriginal token count: 3\n"
                                "Output:\nmake: *** No rule\n"))
            + line(call("c2", "ls"))
            + line(output("c2", R"({"output":"a.txt\n","metadata":{"exit_code":0,"duration_seconds":0.1}})"))
            + line(call("c3", "pwd"))
            + line(output("c3", "/work\n"))
            + line(call("c4", "sleep 9"))
            + line(output("c9", "for no call")));
    const auto rows = CodexSessionIndex::transcript(path);
    ASSERT_TRUE(rows);
    QStringList shown;
    // Joining the fields into one string makes a mismatch print whole rows, and also shows the
    // fields that must stay empty.
    for (const HarnessItem& row : *rows)
        shown << toString(row.kind()) + "|" + row.text() + "|" + row.name() + "|" + row.argumentSummary() + "|"
                + toString(row.status()) + "|" + row.result() + "|" + (row.isError() ? "error" : "");
    // Output is joined to its call by call_id. For c1 the exit code 2 makes an error and the
    // header up to "Output:" is dropped; c2 is unpacked from JSON; c3 is plain text and is kept
    // whole. The output for c9 has no call and vanishes, while c4 has no output and stays pending.
    EXPECT_EQ(shown, (QStringList {"user|Fix the build|||pending||",
                                   "tool||Bash|make|error|make: *** No rule\n|error",
                                   "tool||Bash|ls|ok|a.txt\n|",
                                   "tool||Bash|pwd|ok|/work\n|",
                                   "tool||Bash|sleep 9|pending||"}));
    EXPECT_EQ(rowIDs(*rows), (QStringList {"codex-0", "codex-1", "codex-2", "codex-3", "codex-4"}));
}

TEST(GeminiSessionIndex, JsonLinesUpdatesReplaceMessagesInPlace)
{
    // The id m1 comes twice, m3 has a type that is not shown, and the "$set" line changes data
    // about the session without being a message.
    const QString path = readerFile("conversation.jsonl",
        R"({"sessionId":"g","startTime":"2025-01-01T00:00:00Z"})" "\n"
        R"({"id":"m1","type":"user","content":"first"})" "\n"
        R"({"id":"m2","type":"gemini","content":[{"text":"Working"},{"text":"on it"}],"toolCalls":[{"name":"read_file","args":{"path":"a"},"status":"error","resultDisplay":"denied"},{"id":"call-2","status":"success"}]})" "\n"
        R"({"id":"m3","type":"info","content":"skipped","toolCalls":[{"name":"hidden"}]})" "\n"
        R"({"id":"m1","type":"user","content":"first, edited"})" "\n"
        R"({"$set":{"lastUpdated":"2025-01-01T00:01:00Z"},"type":"ignored"})" "\n"
        R"({"type":"PLANNER_RESPONSE","content":"Planned","tool_calls":[{"name":"run"}]})" "\n");
    const auto rows = GeminiSessionIndex::transcript(path);
    ASSERT_TRUE(rows);
    // m1 keeps its first place although its new text arrives later. A tool call without an id gets
    // one from its message and its position, as in m2-tool-0, while call-2 keeps its own. The
    // "info" message takes its tool call out with it.
    EXPECT_EQ(rowIDs(*rows), (QStringList {"m1", "m2", "m2-tool-0", "call-2", "gemini-4", "gemini-4-tool-0"}));
    EXPECT_EQ((*rows)[0].text(), "first, edited");
    EXPECT_EQ((*rows)[1].text(), "Working\non it");
    EXPECT_EQ((*rows)[2].status(), HarnessItem::Status::error);
    // A failed Gemini call is told by its status alone, unlike the failed Codex command above,
    // which sets this flag too.
    EXPECT_FALSE((*rows)[2].isError());
    EXPECT_EQ((*rows)[2].result(), "denied");
    EXPECT_EQ((*rows)[2].input(), Json({{"path", "a"}}));
    EXPECT_EQ((*rows)[3].name(), "Tool");
    EXPECT_EQ((*rows)[3].status(), HarnessItem::Status::ok);
    // PLANNER_RESPONSE is another spelling of an assistant message, and its calls are found under
    // "tool_calls" as well as "toolCalls".
    EXPECT_EQ((*rows)[4].kind(), HarnessItem::Kind::assistant);
}

TEST(GeminiSessionIndex, WholeDocuments)
{
    // USER_INPUT gives a row just as "user" does, and the message with empty content gives none.
    const QString document = readerFile("chat.json",
        R"({"sessionId":"g","messages":[{"id":"u","type":"USER_INPUT","content":"Hello"},{"type":"gemini","content":""}]})");
    const auto rows = GeminiSessionIndex::transcript(document);
    ASSERT_TRUE(rows);
    EXPECT_EQ(rowIDs(*rows), QStringList {"u"});
    // JSON lines under the "json" extension are no document.
    EXPECT_FALSE(GeminiSessionIndex::transcript(readerFile("lines.json", "{\"a\":1}\n{\"b\":2}\n")));
    EXPECT_FALSE(GeminiSessionIndex::transcript(QDir::homePath() + "/missing.json"));
}

// Transcripts the real CLIs wrote in a two-turn conversation (trimmed of the
// engines' own prompts).
TEST(RecordedTranscripts, ClaudeCodeTranscriptRows)
{
    const auto events = TrajectoryParser::parse(fixture("sessions/claude-transcript.jsonl"), {}).events;
    const auto rows = TrajectoryTranscript::transcriptItems(events, HarnessProvider::claude);
    QStringList shown;
    for (const HarnessItem& row : rows)
        shown << toString(row.kind()) + "|" + row.text() + "|" + row.name() + "|" + toString(row.status()) + "|" + row.result();
    // The tool's output sits in the row of its call and makes no row of its own. Message rows have
    // no outcome and read as pending.
    EXPECT_EQ(shown, (QStringList {"user|Run the tool||pending|", "tool||Bash|ok|read-back-42",
                                   "assistant|The tool printed read-back-42.||pending|", "user|And now?||pending|",
                                   "assistant|Second answer.||pending|"}));
}

TEST(RecordedTranscripts, CodexRolloutRowsLeaveOutTheEnginesOwnContext)
{
    const auto rows = CodexSessionIndex::transcript(fixture("sessions/codex-rollout.jsonl"));
    ASSERT_TRUE(rows);
    QStringList shown;
    for (const HarnessItem& row : *rows)
        shown << toString(row.kind()) + "|" + row.text() + "|" + row.name() + "|" + row.summary();
    // The last column is empty for the Bash row because a command is kept in `argumentSummary`,
    // checked separately below.
    EXPECT_EQ(shown, (QStringList {"user|Say hi||", "assistant|Codex here.||", "user|Run the command||",
                                   "tool||Bash|", "assistant|It printed read-back-42.||"}));
    EXPECT_EQ((*rows)[3].argumentSummary(), "echo read-back-42");
    EXPECT_EQ((*rows)[3].result(), "read-back-42\n");
    EXPECT_EQ(rowIDs(*rows).last(), "codex-4");
}

TEST(RecordedTranscripts, DiscoveredInTheirHomes)
{
    const QString project = QStringLiteral("/home/dev/project");
    const QString claudeHome = QDir::homePath() + "/recorded/claude";
    const QString codexHome = QDir::homePath() + "/recorded/codex";
    // Claude's folder name is the project path with its slashes turned into dashes, and the file
    // name without its extension is the session id.
    writeFile(claudeHome + "/projects/-home-dev-project/024e7f8f-f17c-400f-9c38-01db311a93f8.jsonl",
              fileBytes(fixture("sessions/claude-transcript.jsonl")));
    // Codex files its recordings by day, so nothing in this path names the project.
    writeFile(codexHome + "/sessions/2026/12/17/rollout-2026-12-17T13-56-18-01a2844a-19ca-7f43-a748-5b53a2aa49e5.jsonl",
              fileBytes(fixture("sessions/codex-rollout.jsonl")));
    const auto found = EngineSessionDiscovery::sessions(project, {{.provider = HarnessProvider::claude, .path = claudeHome},
                                                                  {.provider = HarnessProvider::codex, .path = codexHome}}, {});
    ASSERT_EQ(found.size(), 2u);
    // Results are told apart by provider, so the test does not depend on the order in which the
    // homes are searched.
    for (const DiscoveredSession& session : found) {
        if (session.provider == HarnessProvider::claude) {
            EXPECT_EQ(session.cliID, "024e7f8f-f17c-400f-9c38-01db311a93f8");
            EXPECT_EQ(session.title, "Run the tool");
            EXPECT_EQ(session.entrypoint, "sdk-cli");
            EXPECT_FALSE(session.isThread);
        } else {
            // Just the id at the end of the file name counts; the "rollout" prefix and the time
            // stamp are left off.
            EXPECT_EQ(session.cliID, "01a2844a-19ca-7f43-a748-5b53a2aa49e5");
            EXPECT_EQ(session.model, "gpt-test");
            EXPECT_EQ(session.entrypoint, "exec");
        }
    }
}
