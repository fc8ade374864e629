/*
 * Checks how Codex JSON lines become CLIEvent records, first for exec events and then for rollout
 * lines. Tables passed to expectLines pair a raw line with its expected case and, where that case
 * is unknown, with the exact diagnostic. Separate checks decode a line into one record type and
 * read its fields, to tell absent values from present ones. The rest write a record back to JSON
 * and compare that with the expected object, which shows what a round trip keeps and what it
 * drops.
 */
#include "tests/core/CLIEvents/LineCases.h"

using namespace mirovanti;
using namespace mirovanti::test;
using Case = CLIEvent::Case;

namespace {

// The diagnostic ends in a dotted path to the offending key, with array elements written as a
// zero-based "Index n". In the file_change row with two changes the second has no path, which
// gives item.changes.Index 1.path.
TEST(CodexExecEvents, LinesDecodeOrFailWithTheirPath)
{
    // Numbers fail in two ways. An exit_code of "0" is the wrong JSON type and gives a type
    // mismatch, while 1.5 is a number but not a whole one and gives an unsupported or malformed
    // value. The error code 9007199254740993 is 2^53 + 1, which a double cannot hold exactly, and
    // it is refused instead of being rounded. A null exit_code is accepted.
    expectLines({
        {R"({"type":"thread.started","thread_id":"t"})", Case::thread},
        {R"({"type":"thread.started"})", Case::unknown, "missing key at thread_id"},
        {R"({"type":"turn.started"})", Case::turn},
        {R"({"type":"turn.completed"})", Case::turn},
        {R"({"type":"turn.completed","usage":{"input_tokens":1,"cached_input_tokens":1,"output_tokens":1}})", Case::turn},
        {R"({"type":"item.completed","item":{"id":"1","type":"todo_list","items":[{"text":"a","completed":true}]}})", Case::item},
        {R"({"type":"item.completed","item":{"id":"1","type":"plan_update"}})", Case::unknown,
         "unsupported or malformed value at item"},
        {R"({"type":"item.started","item":{"type":"reasoning"}})", Case::unknown, "missing key at item.id"},
        {R"({"type":"item.started"})", Case::unknown, "missing key at item"},
        {R"({"type":"item.started","item":{"id":"1","type":"command_execution","exit_code":null}})", Case::item},
        {R"({"type":"item.started","item":{"id":"1","type":"command_execution","exit_code":"0"}})", Case::unknown,
         "type mismatch at item.exit_code"},
        {R"({"type":"item.started","item":{"id":"1","type":"command_execution","exit_code":1.5}})", Case::unknown,
         "unsupported or malformed value at item.exit_code"},
        {R"({"type":"item.completed","item":{"id":"1","type":"file_change","changes":[{"path":"a"},{"kind":"add"}]}})",
         Case::unknown, "missing key at item.changes.Index 1.path"},
        {R"({"type":"item.completed","item":{"id":"1","type":"file_change","changes":{}}})", Case::unknown,
         "type mismatch at item.changes"},
        // A field error inside the item comes before the item-type check.
        {R"({"type":"item.completed","item":{"id":"1","type":"bogus","text":3}})", Case::unknown,
         "type mismatch at item.text"},
        {R"({"type":"turn.failed","error":{"message":"boom","code":502}})", Case::failure},
        {R"({"type":"turn.failed","error":"boom"})", Case::unknown, "type mismatch at error"},
        {R"({"type":"error","message":"Reconnecting... 1/5"})", Case::failure},
        {R"({"type":"error","error":{"code":9007199254740993}})", Case::unknown,
         "unsupported or malformed value at error.code"},
    });
}

TEST(CodexExecEvents, RecordsKeepWhatCameAsItCame)
{
    const auto change = decodeRecord<CLIEvent::ItemEvent>(
        R"({"type":"item.completed","item":{"id":"1","type":"file_change","changes":[{"path":"a.txt"}]}})");
    EXPECT_EQ(change.item.changes->front().path, QStringLiteral("a.txt"));
    // The change has a path but no kind, so kind must stay empty and not turn into an empty
    // string.
    EXPECT_FALSE(change.item.changes->front().kind);

    // An explicit null reads the same as a missing key.
    EXPECT_FALSE(decodeRecord<CLIEvent::ItemEvent>(
                     R"({"type":"item.started","item":{"id":"1","type":"command_execution","exit_code":null}})")
                     .item.exit_code);
    EXPECT_FALSE(decodeRecord<CLIEvent::TurnEvent>(R"({"type":"turn.completed"})").usage);

    // An error code keeps the JSON type it came with: 429 stays a number and "429" stays a string,
    // so code that reads it has to handle both.
    const auto numeric = decodeRecord<CLIEvent::FailureEvent>(R"({"type":"turn.failed","error":{"code":429}})");
    EXPECT_EQ(numeric.error->code->foundation(), Json(429.0));
    const auto text = decodeRecord<CLIEvent::FailureEvent>(R"({"type":"turn.failed","error":{"code":"429","status":null}})");
    EXPECT_EQ(text.error->code->foundation(), Json("429"));
    EXPECT_FALSE(text.error->status);

    // The top-level message and the one inside error are separate fields, and neither replaces the
    // other when both are present.
    const auto both = decodeRecord<CLIEvent::FailureEvent>(R"({"type":"error","message":"top","error":{"message":"inner"}})");
    EXPECT_EQ(both.message, QStringLiteral("top"));
    EXPECT_EQ(both.error->message, QStringLiteral("inner"));
}

TEST(CodexExecEvents, ReencodingKeepsJsonValuesAndDropsTheRest)
{
    // The top-level duration_ms and the null exit_code vanish, but the null inside arguments
    // survives, because arguments and result are carried as whole JSON values. The item's error is
    // a plain string here, whereas the error of a turn.failed line has to be an object.
    EXPECT_EQ(reencoded(R"({"type":"item.completed","item":{"id":"4","type":"mcp_tool_call","server":"docs","tool":"search","arguments":{"q":"x","n":[1,{"a":null}]},"result":{"content":[{"type":"text","text":"ok"}]},"error":"denied","status":"failed","duration_ms":12,"exit_code":null}})"),
              json(R"({"type":"item.completed","item":{"id":"4","type":"mcp_tool_call","server":"docs","tool":"search","arguments":{"q":"x","n":[1,{"a":null}]},"result":{"content":[{"type":"text","text":"ok"}]},"error":"denied","status":"failed"}})"));
    // A null argument list is no value; an empty one is kept.
    EXPECT_EQ(reencoded(R"({"type":"item.started","item":{"id":"1","type":"mcp_tool_call","arguments":null}})"),
              json(R"({"type":"item.started","item":{"id":"1","type":"mcp_tool_call"}})"));
    EXPECT_EQ(reencoded(R"({"type":"item.started","item":{"id":"1","type":"mcp_tool_call","arguments":{}}})"),
              json(R"({"type":"item.started","item":{"id":"1","type":"mcp_tool_call","arguments":{}}})"));
    // A counter the record does not hold is dropped, and the missing output_tokens is left out
    // instead of being written as 0.
    EXPECT_EQ(reencoded(R"({"type":"turn.completed","usage":{"input_tokens":5,"reasoning_output_tokens":2}})"),
              json(R"({"type":"turn.completed","usage":{"input_tokens":5}})"));
}

TEST(CodexRollout, TokenCountsAndContext)
{
    // An event_msg line is named by its payload type, and a missing or null payload gives
    // event_msg.missing. Field errors win over the unknown name: agent_message with a list as info
    // reports payload.info, not the event. At the top level, token_count is accepted whatever its
    // payload type says. A session_meta line needs a payload object, but an empty one is enough.
    expectLines({
        {R"({"type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"input_tokens":3}}}})", Case::usage},
        {R"({"type":"event_msg","payload":{"type":"agent_message","message":"hi"}})", Case::unknown,
         "unknown event: event_msg.agent_message"},
        {R"({"type":"event_msg"})", Case::unknown, "unknown event: event_msg.missing"},
        {R"({"type":"event_msg","payload":null})", Case::unknown, "unknown event: event_msg.missing"},
        {R"({"type":"event_msg","payload":{"message":"hi"}})", Case::unknown, "missing key at payload.type"},
        {R"({"type":"event_msg","payload":{"type":"agent_message","info":[]}})", Case::unknown,
         "type mismatch at payload.info"},
        {R"({"type":"token_count","info":null})", Case::usage},
        {R"({"type":"token_count","payload":{"type":"anything"}})", Case::usage},
        {R"({"type":"session_meta"})", Case::unknown, "missing key at payload"},
        {R"({"type":"session_meta","payload":{}})", Case::context},
        {R"({"type":"session_meta","payload":[]})", Case::unknown, "type mismatch at payload"},
        {R"({"type":"turn_context","payload":{"id":5}})", Case::unknown, "type mismatch at payload.id"},
    });
    // The unknown event also carries the combined name in its tag, apart from the diagnostic text.
    EXPECT_EQ(decodeText(R"({"type":"event_msg"})").event.as<CLIEvent::Unknown>()->tag,
              QStringLiteral("event_msg.missing"));
    EXPECT_EQ(decodeText(R"({"type":"event_msg","payload":{"type":"agent_message"}})").event.as<CLIEvent::Unknown>()->tag,
              QStringLiteral("event_msg.agent_message"));

    // Of the five counters only input, cached input and output are written back.
    // reasoning_output_tokens, total_tokens and model_context_window disappear, while the
    // timestamp stays.
    const auto counts = decodeRecord<CLIEvent::UsageRecord>(
        R"({"timestamp":"t","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"input_tokens":3,"cached_input_tokens":2,"output_tokens":1,"reasoning_output_tokens":9,"total_tokens":4},"model_context_window":272000}}})");
    EXPECT_EQ(counts.payload->info->total_token_usage->cached_input_tokens, 2);
    EXPECT_FALSE(counts.payload->info->last_token_usage);
    EXPECT_EQ(counts.toJson(),
              json(R"({"timestamp":"t","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"input_tokens":3,"cached_input_tokens":2,"output_tokens":1}}}})"));
    EXPECT_FALSE(decodeRecord<CLIEvent::UsageRecord>(R"({"type":"token_count","info":null})").info);

    // The payload is read without a presence check, unlike that of a usage record, because a
    // context line without one does not decode.
    const auto context = decodeRecord<CLIEvent::ContextEvent>(
        R"({"type":"turn_context","payload":{"cwd":"/p","model":"gpt-5-codex","turn_id":"t3","effort":"high"}})");
    EXPECT_EQ(context.payload.model, QStringLiteral("gpt-5-codex"));
    EXPECT_EQ(context.payload.cwd, QStringLiteral("/p"));
    EXPECT_EQ(context.payload.turn_id, QStringLiteral("t3"));
    // An empty payload is written back as an empty object. Leaving it out would produce a line
    // that fails with a missing payload.
    EXPECT_EQ(decodeRecord<CLIEvent::ContextEvent>(R"({"type":"session_meta","payload":{}})").toJson(),
              json(R"({"type":"session_meta","payload":{}})"));
}

} // namespace
