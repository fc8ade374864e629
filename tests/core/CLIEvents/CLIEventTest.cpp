/*
 * Feeds single raw lines to CLIEvent and checks how they are sorted: into a case with a
 * diagnostic, into a family of harness, and into the loosely read Tag. Most tests push literal
 * text through the decoder and compare the kind and the exact diagnostic wording, which names the
 * failing key path after " at ". The last test is the exception, as it depends on state: it fills
 * the calling thread's deliveringLine slot, which decode consults before parsing, and must empty
 * it again.
 */
#include "tests/core/CLIEvents/LineCases.h"

#include <QThread>

using namespace mirovanti;
using namespace mirovanti::test;
using Case = CLIEvent::Case;
using Family = CLIEvent::Family;

namespace {

// Pins which key names the event and how each failure is worded. A present "type" wins over
// "event", even when it is null: {"type":null,"event":"init"} fails at type and does not fall back
// to init. With neither key, the one reported missing is event.
TEST(CLIEvent, TagDispatchAndDiagnostics)
{
    // An empty path after "at " means that the line as a whole was refused, either because it is
    // not valid JSON or because its top level is not an object. Names match by exact case, so
    // "Assistant" is unknown. A leading byte order mark is accepted, while a lone \xE9 byte is
    // refused because it is not valid UTF-8.
    expectLines({
        {"{}", Case::unknown, "missing key at event"},
        {R"({"type":"foo"})", Case::unknown, "unknown event: foo"},
        {R"({"event":"foo"})", Case::unknown, "unknown event: foo"},
        {R"({"type":"Assistant","message":{}})", Case::unknown, "unknown event: Assistant"},
        {"plain text", Case::unknown, "unsupported or malformed value at "},
        {"", Case::unknown, "unsupported or malformed value at "},
        {R"({"type":"system")", Case::unknown, "unsupported or malformed value at "},
        {"[1,2]", Case::unknown, "type mismatch at "},
        {"5", Case::unknown, "type mismatch at "},
        {"null", Case::unknown, "type mismatch at "},
        {R"({"type":5})", Case::unknown, "type mismatch at type"},
        {R"({"type":null,"event":"init"})", Case::unknown, "null value at type"},
        {R"({"type":"system","subtype":"init","event":"init"})", Case::system},
        {R"({"event":"init"})", Case::gemini},
        {R"({"event":"step_update"})", Case::gemini},
        {R"({"event":"result"})", Case::gemini},
        {R"({"type":"result","subtype":"success","is_error":false})", Case::result},
        {"\xEF\xBB\xBF{\"type\":\"turn.started\"}", Case::turn},
        {"{\"type\":\"_stderr\",\"text\":\"caf\xC3\xA9\"}", Case::local},
        {"{\"type\":\"_stderr\",\"text\":\"caf\xE9\"}", Case::unknown, "unsupported or malformed value at "},
    });
    // An unknown event keeps its tag and nothing else: "x":1 is gone when it is written back.
    const auto unknown = decodeText(R"({"type":"foo","x":1})");
    EXPECT_EQ(unknown.event.as<CLIEvent::Unknown>()->tag, QStringLiteral("foo"));
    EXPECT_EQ(unknown.event.toJson(), json(R"({"type":"foo"})"));
    // Text that cannot be parsed has no tag of its own, so it takes the fixed tag "malformed" and
    // can still be written as an object.
    const auto malformed = decodeText("nope");
    EXPECT_EQ(malformed.event.as<CLIEvent::Unknown>()->tag, QStringLiteral("malformed"));
    EXPECT_EQ(malformed.event.toJson(), json(R"({"type":"malformed"})"));
}

TEST(CLIEvent, NestingBeyondTheLimitIsRefusedNotRecursedInto)
{
    // The brackets balance, so depth is the one thing wrong with this line. Recursing once per
    // level could exhaust the stack and end the test process instead of failing one check.
    const QByteArray deep = R"({"type":"item.started","item":{"id":"1","type":"mcp_tool_call","arguments":)"
        + QByteArray(100000, '[') + QByteArray(100000, ']') + "}}";
    // The path is empty rather than item.arguments: the line is refused as a whole, before its
    // item is looked at.
    EXPECT_EQ(CLIEvent::decode(deep).diagnostic, QStringLiteral("unsupported or malformed value at "));
    // 500 arrays inside two objects make 502 levels, which the limit must still let through.
    const QByteArray fine = R"({"type":"item.started","item":{"id":"1","type":"mcp_tool_call","arguments":)"
        + QByteArray(500, '[') + QByteArray(500, ']') + "}}";
    EXPECT_EQ(CLIEvent::decode(fine).event.kind(), Case::item);
}

// The line decides the family, and the provider counts only where the line leaves it open, as
// plan.updated does. Apart from the two plan.updated rows, each row passes a provider that differs
// from the expected family, so an implementation that just echoed the provider would fail.
TEST(CLIEvent, FamilyOfALine)
{
    const struct {
        const char* line;
        HarnessProvider provider;
        Family family;
    } cases[] = {
        {R"({"type":"turn.started"})", HarnessProvider::claude, Family::codex},
        {R"({"type":"turn.started"})", HarnessProvider::gemini, Family::codex},
        {R"({"type":"rate_limit_event"})", HarnessProvider::codex, Family::claude},
        {R"({"type":"token_count"})", HarnessProvider::codex, Family::claude},
        {R"({"type":"_stderr","text":"x"})", HarnessProvider::codex, Family::claude},
        {R"({"event":"init"})", HarnessProvider::claude, Family::gemini},
        {R"({"event":"heartbeat"})", HarnessProvider::claude, Family::gemini},
        {R"({"neither":1})", HarnessProvider::codex, Family::claude},
        {"not json", HarnessProvider::codex, Family::claude},
        {R"({"type":"plan.updated"})", HarnessProvider::codex, Family::codex},
        {R"({"type":"plan.updated"})", HarnessProvider::claude, Family::claude},
        {R"({"type":"_provider"})", HarnessProvider::codex, Family::claude},
        {R"({"type":"_provider"})", HarnessProvider::gemini, Family::claude},
        // A Codex line that fails to decode still goes to the Codex acceptor.
        {R"({"type":"thread.started"})", HarnessProvider::claude, Family::codex},
        // Ruling: a failure event is Codex's, even in a Claude conversation.
        {R"({"type":"error","message":"overloaded"})", HarnessProvider::claude, Family::codex},
        {R"({"type":"turn.failed","error":{"message":"x"}})", HarnessProvider::claude, Family::codex},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(CLIEvent::family(decodeText(c.line), c.provider), c.family);
    }
}

// isClaude looks at the decoded case alone and is not interchangeable with family: an error line
// is Claude here but belongs to the Codex family, and token_count is the other way round.
TEST(CLIEvent, IsClaudeByCase)
{
    const std::pair<const char*, bool> cases[] = {
        {R"({"type":"assistant","message":{}})", true},
        {R"({"type":"system","subtype":"init"})", true},
        {R"({"type":"result","subtype":"s","is_error":false})", true},
        {R"({"type":"stream_event","event":{"type":"ping"}})", true},
        {R"({"type":"error","message":"x"})", true},
        {R"({"type":"control_cancel_request"})", true},
        {R"({"type":"_closed"})", true},
        {R"({"type":"rate_limit_event"})", true},
        {R"({"type":"command_lifecycle","state":"s"})", true},
        {R"({"type":"tool_progress","tool_use_id":"t","tool_name":"n","elapsed_time_seconds":1})", true},
        {R"({"type":"thread.started","thread_id":"t"})", false},
        {R"({"type":"turn.started"})", false},
        {R"({"type":"item.started","item":{"id":"1","type":"reasoning"}})", false},
        {R"({"type":"token_count"})", false},
        {R"({"type":"session_meta","payload":{}})", false},
        {R"({"event":"init"})", false},
        {R"({"type":"foo"})", false},
    };
    for (const auto& [line, claude] : cases) {
        SCOPED_TRACE(line);
        const auto decoded = decodeText(line);
        // A line that fails to decode becomes Unknown, which is not Claude, so a mistyped row
        // expecting false would pass unnoticed. Decode failures contain " at " and stop the test
        // here; "unknown event: foo" does not and goes on.
        ASSERT_FALSE(decoded.diagnostic && decoded.diagnostic->contains(QLatin1String(" at ")));
        EXPECT_EQ(decoded.event.isClaude(), claude);
    }
}

TEST(CLIEvent, TagReadsEachFieldLeniently)
{
    const auto tag = [](const char* line) { return CLIEvent::Tag(QByteArray(line)); };
    const auto full = tag(R"({"type":"item.completed","event":"e","item":{"type":"command_execution"},"step_update":{"step_type":"tool"}})");
    EXPECT_EQ(full.type, QStringLiteral("item.completed"));
    EXPECT_EQ(full.event, QStringLiteral("e"));
    EXPECT_EQ(full.item, QStringLiteral("command_execution"));
    EXPECT_EQ(full.step, QStringLiteral("tool"));

    // A field of the wrong type reads as absent instead of failing the tag. The nested object is
    // read as a unit: step_type is a good string here, yet the number in its sibling "type"
    // discards it.
    const auto odd = tag(R"({"type":5,"event":null,"item":"x","step_update":{"step_type":"tool","type":3}})");
    EXPECT_FALSE(odd.type || odd.event || odd.item || odd.step);
    // Null in the sibling key does no harm, whereas the array in the next check costs the item its
    // type.
    EXPECT_EQ(tag(R"({"item":{"type":"a","step_type":null}})").item, QStringLiteral("a"));
    EXPECT_FALSE(tag(R"({"item":{"type":"a","step_type":[]}})").item);
    const auto none = tag("[1]");
    EXPECT_FALSE(none.type || none.event || none.item || none.step);
}

TEST(CLIEvent, DeliveredLineIsNotDecodedAgainOnItsThread)
{
    const QByteArray line = R"({"type":"turn.started"})";
    // This is a reference to the calling thread's own slot, so assigning through it changes what
    // decode sees on this thread.
    auto& delivering = CLIEvent::deliveringLine();
    // A stand-in decoding proves the shortcut was taken.
    delivering = CLIEvent::DeliveringLine {QString::fromUtf8(line),
                                           {{CLIEvent::Unknown {QStringLiteral("stand-in")}}, line, QStringLiteral("d")}};
    EXPECT_EQ(CLIEvent::decode(line).diagnostic, QStringLiteral("d"));
    // Other bytes, and other threads, decode afresh.
    EXPECT_EQ(CLIEvent::decode(R"({"type":"turn.started" })").event.kind(), Case::turn);
    std::optional<CLIEvent::Decoded> elsewhere;
    // The slot set above is not visible to the new thread, so the same bytes are parsed there. The
    // wait has to come before elsewhere is read and before the thread is deleted.
    QThread* thread = QThread::create([&] { elsewhere = CLIEvent::decode(line); });
    thread->start();
    thread->wait();
    delete thread;
    EXPECT_EQ(elsewhere->event.kind(), Case::turn);
    EXPECT_FALSE(elsewhere->diagnostic);
    delivering.reset();
    EXPECT_EQ(CLIEvent::decode(line).event.kind(), Case::turn);
}

} // namespace
