// A side chat's rows from recorded engine lines and the broker's own lines.

#include "core/Brisenta/BrisentaChat.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace mirovanti;
using Kind = BrisentaItem::Kind;
using Status = BrisentaItem::ToolStatus;
using Tone = BrisentaItem::Tone;

namespace {

// A chat whose process the test pretends to hold.
class RecordedChat : public BrisentaChat {
public:
    using BrisentaChat::setSessionID;

    // Lines go straight to consume, as if a process had written them, so no engine has to run.
    void feed(const QStringList& lines)
    {
        for (const QString& line : lines)
            consume(line);
    }

    void feedFixture(const QString& relative)
    {
        QFile file(test::fixture(relative));
        // A failed assertion leaves only this helper, not the calling test, which then goes on
        // with no rows.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << relative.toStdString();
        // The newline at the end of the file yields an empty last piece. It is skipped because
        // consume reports an update even for an empty line, which would upset the count of
        // updates.
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.isEmpty())
                consume(QString::fromUtf8(line));
    }

    // Rows as "id|kind|name|status|text or result".
    QStringList rows() const
    {
        // Tool rows show status and result, other rows tone and text, so a change to a tool's tone
        // or a note's status does not show here.
        QStringList out;
        for (const BrisentaItem& item : items())
            out << QStringList {item.id, toString(item.kind), item.name,
                                item.kind == Kind::tool ? toString(item.status) : toString(item.tone),
                                item.kind == Kind::tool ? item.result : item.text}
                       .join('|');
        return out;
    }

    // The reference points into the chat's own rows, so use it before feeding more lines, which
    // may move them.
    const BrisentaItem& at(const QString& id) const
    {
        const auto it = std::find_if(items().begin(), items().end(), [&](const BrisentaItem& i) { return i.id == id; });
        EXPECT_NE(it, items().end()) << id.toStdString();
        return *it;
    }
};

QString stream(const QString& event)
{
    return QStringLiteral(R"({"type":"stream_event","event":%1})").arg(event);
}

QString messageStart(const QString& id)
{
    return stream(QStringLiteral(R"({"type":"message_start","message":{"id":"%1"}})").arg(id));
}

QString textStart(int index)
{
    return stream(QStringLiteral(R"({"type":"content_block_start","index":%1,"content_block":{"type":"text","text":""}})").arg(index));
}

// The text is pasted into the JSON as it stands, so it must not hold quotes, backslashes or line
// breaks.
QString textDelta(int index, const QString& text)
{
    return stream(QStringLiteral(R"({"type":"content_block_delta","index":%1,"delta":{"type":"text_delta","text":"%2"}})")
                      .arg(index)
                      .arg(text));
}

QString inputDelta(int index, const QString& piece)
{
    // Built as a JSON value, unlike the other helpers, because the pieces are fragments full of
    // quotes that need escaping.
    Json line = Json::parse(R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"input_json_delta"}}})");
    line["event"]["index"] = index;
    line["event"]["delta"]["partial_json"] = piece.toStdString();
    return QString::fromStdString(line.dump());
}

QString blockStop(int index)
{
    return stream(QStringLiteral(R"({"type":"content_block_stop","index":%1})").arg(index));
}

QString result(const QString& text)
{
    return QStringLiteral(R"({"type":"result","subtype":"success","is_error":false,"result":"%1"})").arg(text);
}

} // namespace

TEST(BrisentaChat, ARecordedClaudeTurnBecomesToolRowsAndAnswers)
{
    RecordedChat chat;
    chat.feedFixture("claude/stream.jsonl");
    // The opening words are checked here and the whole text is then reused in the expected rows,
    // which pins its place and id without repeating it.
    const QString streamed = chat.at("i1").text;
    EXPECT_TRUE(streamed.startsWith("The loader already skips a missing file")) << streamed.toStdString();
    // Tool rows carry the engine's own tool id, while answers and notes are numbered i1, i2 and so
    // on in the order they are made. A subagent's tool gets a row like the others.
    EXPECT_EQ(chat.rows(),
              (QStringList {"toolu_01AbCdEf|tool|Read|ok|" + chat.at("toolu_01AbCdEf").result, "i1|assistant||info|" + streamed,
                            "toolu_01GhIjKl|tool|Task|ok|ProjectStore and TaskStore rename an unreadable file to "
                            "<name>.unreadable-<time> and log it.",
                            "toolu_01Sub1|tool|Grep|ok|src/ProjectStore.cpp:88:    // An unreadable index is renamed "
                            "aside.\nsrc/TaskStore.cpp:41:    renameUnreadable(path);",
                            // The result comes after a tool row: a row of its own.
                            "i2|assistant||info|" + streamed,
                            "i3|note||stderr|The agent stopped before it finished."}));
    EXPECT_TRUE(chat.at("toolu_01AbCdEf").result.startsWith("     1→#include \"Session.h\""));
    EXPECT_EQ(chat.at("toolu_01AbCdEf").input, Json::parse(R"({"file_path":"/home/dev/app/src/Session.cpp"})"));
    EXPECT_EQ(chat.at("toolu_01GhIjKl").input.value("subagent_type", ""), "Explore");
    EXPECT_EQ(chat.at("toolu_01Sub1").input.value("pattern", ""), "unreadable");
    EXPECT_EQ(chat.claudeSessionID(), "9f2c4e1a-7b3d-4c55-8e21-0d6f3a9b1c47");
    EXPECT_FALSE(chat.isBusy());
    // Once the turn has ended, the id to resume is the session id that the engine reported.
    EXPECT_EQ(chat.resuming(), chat.claudeSessionID());
    EXPECT_EQ(chat.resumeProvider(), "claude");
}

TEST(BrisentaChat, StreamedMessagesAndToolInputs)
{
    {
        // Two messages whose text both starts at block 0.
        RecordedChat chat;
        // Block indexes start again with each message, so the second block 0 must open row i2 and
        // not extend i1. The empty delta adds nothing, and the one for index 5, a block that was
        // never started, is dropped.
        chat.feed({messageStart("m1"), textStart(0), textDelta(0, "first"), textDelta(0, ""), blockStop(0),
                   messageStart("m2"), textStart(0), textDelta(0, "second"), textDelta(5, "lost")});
        EXPECT_EQ(chat.rows(), (QStringList {"i1|assistant||info|first", "i2|assistant||info|second"}));
        // No result line has come, so the turn is still open.
        EXPECT_TRUE(chat.isBusy());
    }
    const QString toolStart =
        stream(R"({"type":"content_block_start","index":1,"content_block":{"type":"tool_use","id":"t1","name":"Bash","input":{"was":1}}})");
    // The pieces are joined and parsed as one text when the block stops. The first case gives
    // {"command":"ls -la"}; the second gives {"command":] and cannot be parsed; the third gives
    // [1,2], which parses but is no object. The last two leave the start's {"was":1} in place.
    const struct {
        QStringList pieces;
        const char* input;
    } inputs[] = {
        {{R"({"command")", R"(:"ls)", R"( -la"})"}, R"({"command":"ls -la"})"},
        {{R"({"command")", ":", "]"}, R"({"was":1})"}, // not JSON: the start's input stays
        {{"[1,", "2", "]"}, R"({"was":1})"}, // JSON, but no object
    };
    for (const auto& c : inputs) {
        RecordedChat chat;
        chat.feed({messageStart("m"), toolStart});
        for (const QString& piece : c.pieces)
            chat.consume(inputDelta(1, piece));
        EXPECT_EQ(chat.at("t1").input, Json::parse(R"({"was":1})")) << "only the block's stop sets the input";
        chat.consume(blockStop(1));
        EXPECT_EQ(chat.at("t1").input, Json::parse(c.input)) << c.pieces.join("").toStdString();
    }
}

TEST(BrisentaChat, AResultAddsARowOnlyAfterAToolRow)
{
    RecordedChat chat;
    // The last row already is the streamed answer, so the result that repeats it adds nothing.
    chat.feed({messageStart("m"), textStart(0), textDelta(0, "Done."), result("Done.")});
    EXPECT_EQ(chat.rows(), (QStringList {"i1|assistant||info|Done."}));
    // The second tool_use has neither id nor name, so it gets the next free id, i2, and the name
    // "tool". The error result for i3 is ignored because no row has that id yet.
    chat.feed({R"({"type":"assistant","message":{"content":[{"type":"tool_use","id":"t","name":"Read","input":{"p":1}},{"type":"tool_use"}]}})",
               R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"t","content":[{"text":"a"},{"text":"b"}]},{"type":"tool_result","tool_use_id":"i3","is_error":true,"content":"bad"}]}})",
               result("Done.")});
    // Now the last row is a tool, so the same answer text becomes a new row. It takes i3, and the
    // ignored tool error has left no trace on it.
    EXPECT_EQ(chat.rows(), (QStringList {"i1|assistant||info|Done.", "t|tool|Read|ok|a\nb", "i2|tool|tool|pending|",
                                         "i3|assistant||info|Done."}));
    // A failed result becomes a note in the stderr tone, even right after an answer.
    chat.consume(R"({"type":"result","subtype":"error","is_error":true,"result":"Overloaded"})");
    EXPECT_EQ(chat.rows().last(), "i4|note||stderr|Overloaded");
}

TEST(BrisentaChat, TextOfAToolResult)
{
    // Text is looked for under content, output and message, also when nested, and the text parts
    // of a list are joined by newlines. In a list, bare strings and objects without text are
    // skipped, so "b" is lost. An object with no text is shown as compact JSON with its keys
    // sorted, which puts "a" before "b". Numbers and null give an empty string.
    const struct {
        const char* value;
        const char* text;
    } cases[] = {
        {R"({"content":[{"text":"a"},{"text":"b"}]})", "a\nb"},
        {R"({"x":1})", R"({"x":1})"},
        {R"({"b":1,"a":{"c":[true,null]}})", R"({"a":{"c":[true,null]},"b":1})"},
        {"5", ""},
        {R"("plain")", "plain"},
        {R"({"output":{"message":"deep"}})", "deep"},
        {R"([{"text":"a"},"b",{"no":"text"},{"text":"c"}])", "a\nc"},
        {"null", ""},
    };
    for (const auto& c : cases) {
        const Json value = Json::parse(c.value);
        EXPECT_EQ(BrisentaChat::textOf(&value), QString::fromUtf8(c.text)) << c.value;
    }
    // A null pointer is allowed and reads like a missing value.
    EXPECT_EQ(BrisentaChat::textOf(nullptr), "");
}

TEST(BrisentaChat, EveryBrokerLineIsHandledAndReported)
{
    RecordedChat chat;
    int updates = 0;
    chat.onUpdate = [&] { ++updates; };
    // Without an id set beforehand, the check that the close clears it would prove nothing.
    chat.setSessionID(QUuid::createUuid());
    chat.feed({messageStart("m")});
    ASSERT_TRUE(chat.isBusy());
    // The close ends the open turn and drops the session id, even though the process was stopped
    // by a signal and sent no result.
    chat.feed({R"({"type":"_closed","exitCode":143,"signal":15})"});
    EXPECT_FALSE(chat.isBusy());
    EXPECT_FALSE(chat.sessionID());
    EXPECT_TRUE(chat.items().empty()) << "a closed process adds no note";

    chat.feedFixture("claude/broker-events.jsonl");
    // Of these five lines only "boom" becomes a row. The empty line, the text that is no JSON, the
    // array and the empty stderr text are taken without one.
    chat.feed({"", "not json", "[1]", R"({"type":"_stderr","text":"boom"})", R"({"type":"_stderr","text":""})"});
    EXPECT_EQ(chat.rows(), (QStringList {"i1|note||stderr|Warning: 2 MCP servers failed to start",
                                         "i2|note||stderr|Broken pipe",
                                         "i3|note||stderr|The agent did not acknowledge set_model.",
                                         "i4|note||stderr|boom"}));
    // One update for each line taken: the message start and the close, then seven recorded lines,
    // then the five above, including those that add no row.
    EXPECT_EQ(updates, 2 + 7 + 5);
    EXPECT_FALSE(chat.isBusy());
}

TEST(BrisentaChat, RecordedCodexTurnsBecomeRows)
{
    RecordedChat chat;
    chat.feedFixture("codex/exec.jsonl");
    QStringList rows = chat.rows();
    // The prefix is read from the first row, so the test has to stop here if there is none.
    ASSERT_FALSE(rows.isEmpty());
    // The first row's id is the turn's prefix followed by "-item_1". Cutting that end off leaves
    // the prefix, which is replaced by T below because it is no fixed text.
    const QString turn = rows.first().section('|', 0, 0).chopped(QStringLiteral("-item_1").size());
    ASSERT_TRUE(turn.startsWith("codex-")) << turn.toStdString();
    rows.replaceInStrings(turn, "T");
    const QString output = chat.at(turn + "-item_1").result;
    EXPECT_TRUE(output.startsWith("#include \"Session.h\""));
    // Items that become tools or answers keep the item id behind the turn's prefix, whereas errors
    // and stderr lines become notes with counted ids. The failed fetch shows its error text where
    // a result would stand.
    EXPECT_EQ(rows, (QStringList {"T-item_1|tool|Bash|ok|" + output,
                                  "T-item_3|tool|Edit|ok|/home/dev/app/src/Session.cpp\n/home/dev/app/tests/SessionTest.cpp",
                                  "T-item_4|tool|mcp__docs__search|ok|QSaveFile keeps the target's permissions.",
                                  "T-item_5|tool|mcp__docs__fetch|error|server docs needs sign-in",
                                  "i1|note||stderr|command timed out after 10s",
                                  "T-item_8|assistant||info|An unreadable session.json is now renamed aside and logged "
                                  "before a fresh session starts.",
                                  "i2|note||stderr|stream disconnected before completion",
                                  "i3|note||stderr|Reconnecting... 1/5",
                                  "i4|note||stderr|process exited with status 1 after the turn reported success"}));
    EXPECT_EQ(chat.at(turn + "-item_1").input, Json::parse(R"({"command":"bash -lc 'sed -n 1,40p src/Session.cpp'"})"));
    // For a change of two files file_path holds just one of them; the row's result lists both.
    EXPECT_EQ(chat.at(turn + "-item_3").input.at("file_path"), "/home/dev/app/src/Session.cpp");
    EXPECT_EQ(chat.at(turn + "-item_3").input.at("changes").size(), 2u);
    EXPECT_EQ(chat.at(turn + "-item_4").input, Json::parse(R"({"query":"QSaveFile permissions","limit":3})"));
    // The accessor is named for Claude but holds the id of whichever engine ran, here the Codex
    // thread.
    EXPECT_EQ(chat.claudeSessionID(), "0199a7c2-3f41-7d20-9b8e-5c6d7e8f9a0b");
    EXPECT_FALSE(chat.isBusy());
    EXPECT_EQ(chat.resuming(), chat.claudeSessionID());
}

TEST(BrisentaChat, CodexItemsTable)
{
    const auto item = [](const char* type, const char* body) {
        // Both values are given to one arg call, so a percent sign in the body is not taken for a
        // placeholder.
        return QStringLiteral(R"({"type":"%1","item":%2})").arg(QLatin1String(type), QLatin1String(body));
    };
    const QString started = R"({"type":"turn.started"})";
    // A completed command with exit code 2 is an error even without a status, and one with no exit
    // code counts as ok. An MCP call fails through its error object or through the status
    // "failed", even on item.started. Missing names fall back to "server" and "tool", and
    // arguments that are no object become {}. An agent message makes no row when it starts.
    const struct {
        QString line;
        const char* row; // with T for the turn
        // Compared with the first row's input, so it goes unchecked in the case that yields no
        // row.
        const char* input;
    } cases[] = {
        {item("item.started", R"({"id":"c","type":"command_execution","command":"ls","exit_code":null,"status":"in_progress"})"),
         "T-c|tool|Bash|pending|", R"({"command":"ls"})"},
        {item("item.completed", R"({"id":"c","type":"command_execution","command":"ls","aggregated_output":"x\n","exit_code":2})"),
         "T-c|tool|Bash|error|x\n", R"({"command":"ls"})"},
        {item("item.completed", R"({"id":"c","type":"command_execution"})"), "T-c|tool|Bash|ok|", R"({"command":""})"},
        {item("item.completed", R"({"id":"f","type":"file_change","status":"completed"})"), "T-f|tool|Edit|ok|",
         R"({"changes":[],"file_path":""})"},
        {item("item.completed", R"({"id":"m","type":"mcp_tool_call","server":"docs","tool":"search","arguments":[1],"result":"r","error":null,"status":"completed"})"),
         "T-m|tool|mcp__docs__search|ok|r", "{}"},
        {item("item.completed", R"({"id":"m","type":"mcp_tool_call","error":{"message":"no"}})"),
         "T-m|tool|mcp__server__tool|error|no", "{}"},
        {item("item.started", R"({"id":"m","type":"mcp_tool_call","server":"s","tool":"t","status":"failed"})"),
         "T-m|tool|mcp__s__t|error|", "{}"},
        {item("item.completed", R"({"id":"e","type":"error"})"), "i1|note||stderr|The tool failed.", "{}"},
        {item("item.started", R"({"id":"a","type":"agent_message","text":"half"})"), "", "{}"},
    };
    for (const auto& c : cases) {
        RecordedChat chat;
        chat.feed({started, c.line});
        QStringList rows = chat.rows();
        // Rows with a counted id such as i1 hold no prefix and are left alone. Otherwise the last
        // dash piece of the id is the item, and what stands before it is the turn, which may
        // contain dashes itself.
        if (!rows.isEmpty() && rows.first().startsWith("codex-"))
            rows.replaceInStrings(rows.first().section('|', 0, 0).section('-', 0, -2), "T");
        EXPECT_EQ(rows.join(""), c.row) << c.line.toStdString();
        if (!chat.items().empty())
            EXPECT_EQ(chat.items().front().input, Json::parse(c.input)) << c.line.toStdString();
        // Each case starts a turn and never completes it, so even an error item must leave the
        // chat busy.
        EXPECT_TRUE(chat.isBusy());
    }

    // The same item id in two turns makes two rows.
    RecordedChat chat;
    const QString again = item("item.completed", R"({"id":"item_4","type":"command_execution","command":"ls","exit_code":0})");
    // Engines may number their items from the start again in each turn. If the id were used by
    // itself, the second command would overwrite the first one's row.
    chat.feed({started, again, R"({"type":"turn.completed"})", started, again});
    ASSERT_EQ(chat.items().size(), 2u);
    const QString first = chat.items()[0].id, second = chat.items()[1].id;
    EXPECT_NE(first, second);
    for (const QString& id : {first, second})
        EXPECT_TRUE(id.startsWith("codex-") && id.endsWith("-item_4")) << id.toStdString();
}

TEST(BrisentaChat, RecordedAgyTurnBecomesRows)
{
    RecordedChat chat;
    chat.feedFixture("agy/turn.jsonl");
    QStringList rows = chat.rows();
    ASSERT_FALSE(rows.isEmpty());
    // The first row's id ends in "-1", the step index, so cutting two characters leaves the turn's
    // prefix.
    const QString turn = rows.first().section('|', 0, 0).chopped(2);
    rows.replaceInStrings(turn, "T");
    const QString output = chat.at(turn + "-2").result;
    EXPECT_TRUE(output.startsWith("#include \"Session.h\""));
    // Steps are named by turn and index. The final answer follows a tool row, so it gets a row of
    // its own with a counted id, and the denied action and the error become notes after it.
    EXPECT_EQ(rows, (QStringList {"T-1|assistant||info|Let me read the loader.", "T-2|tool|read_file|ok|" + output,
                                  "T-3|tool|run_shell_command|ok|",
                                  "i1|assistant||info|An unreadable session.json is now renamed aside.",
                                  "i2|note||stderr|agy denied: Write /etc/hosts", "i3|note||stderr|model quota exhausted"}));
    EXPECT_EQ(chat.at(turn + "-3").input, Json::parse(R"({"command":"ctest -R Session"})"));
    EXPECT_EQ(chat.claudeSessionID(), "c0ffee00-1234-4abc-8def-0123456789ab");
    EXPECT_FALSE(chat.isBusy());
    EXPECT_EQ(chat.resuming(), chat.claudeSessionID());
}

TEST(BrisentaChat, AgyStepsTable)
{
    const auto step = [](const char* body) {
        return QStringLiteral(R"({"event":"step_update","step_update":%1})").arg(QLatin1String(body));
    };
    const auto final = [](const char* response, const char* denied = nullptr) {
        // This text closes the result object but leaves the outer one open, so denied_actions
        // lands beside result, not inside it. The brace added on return closes the line.
        QString line = QStringLiteral(R"({"event":"result","result":{"status":"SUCCESS","response":"%1"})").arg(QLatin1String(response));
        if (denied)
            line += QStringLiteral(R"(,"denied_actions":%1)").arg(QLatin1String(denied));
        return line + "}";
    };
    // Fed before each case; its conversation id must be the chat's session id afterwards, whatever
    // the steps did.
    const QString init = R"({"event":"init","conversation_id":"conv_1-a"})";
    // The deltas "Hel", "lo " and "" add up to "Hello", trimmed when the step is done. run_command
    // is shown as Bash with CommandLine copied to command, and write_to_file as Write with
    // TargetFile copied to file_path, the originals being kept. A run_command that has just a
    // command parameter ends with an empty input.
    const struct {
        QStringList lines;
        // A failed tool shows its error message or else a fixed text, not its partial output. The
        // final "  Final\n" is trimmed and takes over row T-1, keeping its id, but becomes i1 when
        // a tool row came last. An error text adds a note even if the status is SUCCESS.
        QStringList rows; // with T for the turn
        const char* firstInput;
    } cases[] = {
        {{step(R"({"step_index":1,"step_type":"agent_response","state":"ACTIVE","text_delta":"Hel"})"),
          step(R"({"step_index":1,"step_type":"agent_response","state":"ACTIVE","text_delta":"lo "})"),
          step(R"({"step_index":1,"step_type":"agent_response","state":"DONE","text_delta":""})")},
         {"T-1|assistant||info|Hello"}, "{}"},
        {{step(R"({"step_index":2,"step_type":"tool","state":"ACTIVE","tool_name":"run_command","tool_info":{"parameters":{"CommandLine":"make","Cwd":"/w"}}})")},
         {"T-2|tool|Bash|pending|"}, R"({"CommandLine":"make","Cwd":"/w","command":"make"})"},
        {{step(R"({"step_index":2,"step_type":"tool","state":"DONE","tool_info":{"name":"write_to_file","parameters":{"TargetFile":"/w/a.txt"}}})")},
         {"T-2|tool|Write|ok|/w/a.txt"}, R"({"TargetFile":"/w/a.txt","file_path":"/w/a.txt"})"},
        {{step(R"({"step_index":2,"step_type":"tool","state":"DONE","tool_name":"run_command","tool_info":{"parameters":{"command":"stale"}}})")},
         {"T-2|tool|Bash|ok|"}, "{}"},
        {{step(R"({"step_index":3,"step_type":"tool","state":"ERROR","tool_name":"grep_search","tool_info":{"output":"partial"}})")},
         {"T-3|tool|grep_search|error|The tool failed."}, "{}"},
        {{step(R"({"step_index":3,"step_type":"tool","state":"ERROR","tool_info":{"error":{"message":"denied"}}})")},
         {"T-3|tool|tool|error|denied"}, "{}"},
        // The final answer replaces what the turn streamed, or follows its last tool row.
        {{step(R"({"step_index":1,"step_type":"agent_response","state":"DONE","text_delta":"Draft"})"), final("  Final\\n")},
         {"T-1|assistant||info|Final"}, "{}"},
        {{step(R"({"step_index":1,"step_type":"agent_response","state":"DONE","text_delta":"Let me look."})"),
          step(R"({"step_index":2,"step_type":"tool","state":"DONE","tool_name":"view_file"})"), final("Final")},
         {"T-1|assistant||info|Let me look.", "T-2|tool|view_file|ok|", "i1|assistant||info|Final"}, "{}"},
        {{final("Done", "[{}]")}, {"i1|assistant||info|Done", "i2|note||stderr|agy denied: "}, "{}"},
        {{R"({"event":"result","result":{"status":"ERROR"}})"}, {"i1|note||stderr|The turn failed."}, "{}"},
        {{R"({"event":"result","result":{"status":"SUCCESS","error":"quota"}})"}, {"i1|note||stderr|quota"}, "{}"},
    };
    for (const auto& c : cases) {
        RecordedChat chat;
        chat.feed(QStringList {init} + c.lines);
        QStringList rows = chat.rows();
        // All rows are looked at, not just the first, because a turn can begin with a counted row
        // that carries no prefix.
        for (const BrisentaItem& item : chat.items())
            if (item.id.startsWith("gemini-"))
                rows.replaceInStrings(item.id.section('-', 0, -2), "T");
        EXPECT_EQ(rows, c.rows) << c.lines.join('\n').toStdString();
        if (!chat.items().empty())
            EXPECT_EQ(chat.items().front().input, Json::parse(c.firstInput)) << c.lines.join('\n').toStdString();
        EXPECT_EQ(chat.claudeSessionID(), "conv_1-a");
    }
}

TEST(BrisentaChat, RowIdsSkipTakenOnesAndRowsCompareWithoutInputAndTone)
{
    RecordedChat chat;
    // Takes i2 ahead of the counter, so that the counter runs into an id already in use.
    chat.upsert({.id = "i2", .kind = Kind::note});
    EXPECT_EQ(chat.freshID(), "i1");
    // The counter moves on to i2, finds it taken and goes to i3; otherwise a new row would replace
    // the existing one.
    EXPECT_EQ(chat.freshID(), "i3") << "i2 is taken";
    // The two rows are made to differ in input and tone, which equality leaves out. A difference
    // in status must still count, so a pending tool never compares equal to a finished one.
    BrisentaItem a {.id = "x", .kind = Kind::tool, .name = "Bash", .input = Json::parse(R"({"a":1})"), .tone = Tone::stderr_};
    BrisentaItem b = a;
    b.input = Json::object();
    b.tone = Tone::system;
    EXPECT_EQ(a, b);
    b.status = Status::ok;
    EXPECT_NE(a, b);
}
