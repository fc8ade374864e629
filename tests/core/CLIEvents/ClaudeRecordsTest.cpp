/*
 * Decodes sample lines of the Claude stream and checks what is accepted, which key path a refusal
 * names, and what survives being written back. Tables given to expectLines cover acceptance and
 * diagnostics, decodeRecord gives access to the typed fields of one record, and reencoded compares
 * the written form with the expected JSON. The tests run from whole messages and their content
 * blocks, through the partial steps of a stream, to side events such as rate limits. They share no
 * state and can run in any order.
 */
#include "tests/core/CLIEvents/LineCases.h"

using namespace mirovanti;
using namespace mirovanti::test;
using Case = CLIEvent::Case;

namespace {

// Sets out the wording for bad fields. A required key gives "missing key" when left out and "null
// value" when null. An optional key may be left out, but a wrong type in it still fails the line,
// as "uuid":7 does.
TEST(ClaudeRecords, MessagesSystemAndResults)
{
    // Integer fields separate two faults: the string "3" is a type mismatch, while 1.5 is a number
    // but not a whole one and is reported as malformed. The cost is not an integer field, and a
    // plain 0 is accepted for it.
    expectLines({
        {R"({"type":"assistant","message":{"content":"hi"}})", Case::message},
        {R"({"type":"user","message":{"content":[]}})", Case::message},
        {R"({"type":"user","message":{"content":null}})", Case::message},
        {R"({"type":"assistant"})", Case::unknown, "missing key at message"},
        {R"({"type":"assistant","message":null})", Case::unknown, "null value at message"},
        {R"({"type":"user","message":{},"uuid":7})", Case::unknown, "type mismatch at uuid"},
        {R"({"type":"assistant","message":{"content":5}})", Case::unknown, "type mismatch at message.content"},
        {R"({"type":"assistant","message":{"usage":{"input_tokens":"3"}}})", Case::unknown,
         "type mismatch at message.usage.input_tokens"},
        {R"({"type":"assistant","message":{"usage":{"cache_creation":{"ephemeral_5m_input_tokens":1.5}}}})",
         Case::unknown, "unsupported or malformed value at message.usage.cache_creation.ephemeral_5m_input_tokens"},
        {R"({"type":"system","subtype":"init","mcp_servers":[{"name":"a","status":"connected"}]})", Case::system},
        {R"({"type":"system"})", Case::unknown, "missing key at subtype"},
        {R"({"type":"system","subtype":"init","mcp_servers":{}})", Case::unknown, "type mismatch at mcp_servers"},
        {R"({"type":"result","subtype":"success","is_error":false,"total_cost_usd":0})", Case::result},
        {R"({"type":"result","subtype":"success"})", Case::unknown, "missing key at is_error"},
        {R"({"type":"result","subtype":"success","is_error":"false"})", Case::unknown, "type mismatch at is_error"},
        {R"({"type":"result","subtype":"success","is_error":true,"num_turns":2.5})", Case::unknown,
         "unsupported or malformed value at num_turns"},
    });
}

// What a block must contain depends on its type: text needs text, tool_use needs id, name and an
// object as input, tool_result needs tool_use_id and content, and image needs nothing more. A null
// content satisfies tool_result, but a null text does not satisfy text.
TEST(ClaudeRecords, BlocksFollowTheirTypesRequirements)
{
    // The argument goes between the array brackets as it stands, so it may hold several blocks
    // separated by commas; the check after the loop relies on that.
    const auto line = [](const char* block) {
        return QByteArray(R"({"type":"assistant","message":{"content":[)") + block + "]}}";
    };
    // A fault in a key is reported at that key, and an unsupported type at the block itself. A
    // block with both faults, like the "weird" one, shows the key's fault.
    const struct {
        const char* block;
        const char* diagnostic; // nullptr: decodes
    } cases[] = {
        {R"({"type":"text","text":"a"})", nullptr},
        {R"({"type":"text","text":null})", "null value at message.content.Index 0.text"},
        {R"({"type":"text"})", "missing key at message.content.Index 0.text"},
        {R"({"type":"thinking","thinking":"hm","signature":"x"})", nullptr},
        {R"({"type":"thinking"})", "missing key at message.content.Index 0.thinking"},
        {R"({"type":"tool_use","id":"t","name":"Bash","input":{"command":"ls"}})", nullptr},
        {R"({"type":"tool_use","id":"t","name":"Bash"})", "missing key at message.content.Index 0.input"},
        {R"({"type":"tool_use","id":"t","name":"Bash","input":"ls"})", "type mismatch at message.content.Index 0.input"},
        {R"({"type":"tool_use","name":"Bash","input":{}})", "missing key at message.content.Index 0.id"},
        {R"({"type":"tool_result","tool_use_id":"t","content":null})", nullptr},
        {R"({"type":"tool_result","tool_use_id":"t"})", "missing key at message.content.Index 0.content"},
        {R"({"type":"tool_result","content":"x"})", "missing key at message.content.Index 0.tool_use_id"},
        {R"({"type":"image","source":{"type":"base64","data":"AA=="}})", nullptr},
        {R"({"type":"image"})", nullptr},
        {R"({"type":"redacted_thinking","data":"x"})", "unsupported or malformed value at message.content.Index 0"},
        {R"({"type":"Text","text":"a"})", "unsupported or malformed value at message.content.Index 0"},
        // Keys are read before the type is judged.
        {R"({"type":"weird","text":5})", "type mismatch at message.content.Index 0.text"},
        {R"({"text":"a"})", "missing key at message.content.Index 0.type"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block);
        const auto decoded = CLIEvent::decode(line(c.block));
        // For rows that should decode, the kind is compared and the diagnostic is printed on
        // failure, which tells where decoding stopped.
        if (c.diagnostic)
            EXPECT_EQ(decoded.diagnostic.value_or(QString()), QString::fromUtf8(c.diagnostic));
        else
            EXPECT_EQ(decoded.event.kind(), Case::message) << decoded.diagnostic.value_or(QString()).toStdString();
    }
    // One bad block fails the whole line, wherever it stands.
    EXPECT_EQ(CLIEvent::decode(line(R"({"type":"text","text":"a"},{"type":"video"})")).diagnostic,
              QStringLiteral("unsupported or malformed value at message.content.Index 1"));
}

// Content is either a plain string, reached through text(), or a list of blocks, reached through
// blocks().
TEST(ClaudeRecords, ContentAndBlocksKeepWhatWasRead)
{
    const auto text = decodeRecord<CLIEvent::MessageEvent>(R"({"type":"assistant","message":{"content":"hi"}})");
    ASSERT_TRUE(text.message.content && text.message.content->text());
    EXPECT_EQ(*text.message.content->text(), QStringLiteral("hi"));
    // Keys that were not in the line stay absent; they are not filled with empty strings or zeros.
    EXPECT_FALSE(text.message.id || text.message.model || text.message.usage || text.session_id || text.uuid);

    // An empty list is still content, with no blocks in it. Null and a missing key, checked next,
    // both leave content absent, so the two cases must not be merged.
    EXPECT_TRUE(decodeRecord<CLIEvent::MessageEvent>(R"({"type":"user","message":{"content":[]}})")
                    .message.content->blocks()->empty());
    EXPECT_FALSE(decodeRecord<CLIEvent::MessageEvent>(R"({"type":"user","message":{"content":null}})").message.content);
    EXPECT_FALSE(decodeRecord<CLIEvent::MessageEvent>(R"({"type":"user","message":{}})").message.content);

    // The block is a tool_result, yet it also carries text and thinking. Those fields are kept
    // although its type does not ask for them.
    const auto result = decodeRecord<CLIEvent::MessageEvent>(
        R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"t","content":null,"text":"a","thinking":"b","is_error":true}]}})");
    // This refers into result, which therefore has to be a named variable that outlives the checks
    // below.
    const auto& block = result.message.content->blocks()->front();
    ASSERT_TRUE(block.content);
    EXPECT_EQ(block.content->kind(), CLIJSON::Kind::null);
    EXPECT_EQ(block.text, QStringLiteral("a"));
    EXPECT_EQ(block.thinking, QStringLiteral("b"));
    EXPECT_EQ(block.is_error, true);
    // The present null survives re-encoding as the tool's output.
    EXPECT_TRUE(block.toJson().at("content").is_null());
}

// Similar spellings are separate fields and not aliases. Reading one must not fill the other, or a
// caller that adds up or compares them would be misled.
TEST(ClaudeRecords, IdentifiersAndCacheKeysStandSideBySide)
{
    const auto event = decodeRecord<CLIEvent::MessageEvent>(
        R"({"type":"user","message":{"usage":{"cache_read_input_tokens":7}},"session_id":"a","sessionId":"b"})");
    EXPECT_EQ(event.session_id, QStringLiteral("a"));
    EXPECT_EQ(event.sessionId, QStringLiteral("b"));
    const auto& usage = *event.message.usage;
    // The 7 stays under the key it came with; cached_input_tokens, close in name, remains absent.
    EXPECT_EQ(usage.cache_read_input_tokens, 7);
    EXPECT_FALSE(usage.cached_input_tokens);
    EXPECT_FALSE(usage.cache_write_input_tokens);
    EXPECT_FALSE(usage.input_tokens);

    const auto result = decodeRecord<CLIEvent::ResultEvent>(
        R"({"type":"result","subtype":"success","is_error":false,"total_cost_usd":0,"duration_ms":1200})");
    // A cost of zero is a present value. Comparing with 0.0 fails if the field is absent, so this
    // also tells the two apart.
    EXPECT_EQ(result.total_cost_usd, 0.0);
    EXPECT_EQ(result.duration_ms, 1200);
}

TEST(ClaudeRecords, ReencodingDropsUnknownKeysAndNulls)
{
    // Several kinds of key disappear here: ones the records do not hold, such as role,
    // service_tier and isReplay, and optional ones that were null, such as parent_tool_use_id. The
    // message's own "type" goes as well, while the block's type stays because reading the block
    // requires it.
    EXPECT_EQ(reencoded(R"({"type":"assistant","message":{"id":"m","type":"message","role":"assistant","content":[{"type":"text","text":"hi","citations":null}],"stop_reason":null,"usage":{"input_tokens":3,"service_tier":"standard","cache_creation":{"ephemeral_5m_input_tokens":1}}},"parent_tool_use_id":null,"session_id":"s","uuid":"u","isReplay":true})"),
              json(R"({"type":"assistant","message":{"id":"m","content":[{"type":"text","text":"hi"}],"usage":{"input_tokens":3,"cache_creation":{"ephemeral_5m_input_tokens":1}}},"session_id":"s","uuid":"u"})"));
    // Only each server's status is kept.
    EXPECT_EQ(reencoded(R"({"type":"system","subtype":"init","mcp_servers":[{"name":"a","status":"connected"},{"name":"b"}],"tools":["Bash"]})"),
              json(R"({"type":"system","subtype":"init","mcp_servers":[{"status":"connected"},{}]})"));
    // permission_denials is dropped because the record does not hold it, not because the list is
    // empty.
    EXPECT_EQ(reencoded(R"({"type":"result","subtype":"success","is_error":false,"result":"done","permission_denials":[],"usage":{"output_tokens":5}})"),
              json(R"({"type":"result","subtype":"success","is_error":false,"result":"done","usage":{"output_tokens":5}})"));
}

// Each step type has its own required keys: a block stop needs an index, a block delta needs an
// index and a delta, a message start needs a message, and a ping needs nothing. The path starts at
// event, the key that wraps the step.
TEST(ClaudeStream, StepsRequireWhatTheirKindNeeds)
{
    // A delta carries one kind of piece. thinking_delta with a "text" beside it is refused even
    // when that text is empty, but a null text counts as absent and passes. The block in
    // content_block_start follows the block rules above, so a tool_use without input fails there
    // too. A message in message_delta is optional but is still checked when present.
    expectLines({
        {R"({"type":"stream_event","event":{"type":"ping"}})", Case::stream},
        {R"({"type":"stream_event","event":{"type":"message_stop"}})", Case::stream},
        {R"({"type":"stream_event","event":{"type":"content_block_stop","index":0}})", Case::stream},
        {R"({"type":"stream_event","event":{"type":"content_block_stop"}})", Case::unknown,
         "missing key at event.index"},
        {R"({"type":"stream_event","event":{"type":"content_block_delta","index":0,"delta":{"type":"text_delta"}}})",
         Case::unknown, "missing key at event.delta.text"},
        {R"({"type":"stream_event","event":{"type":"content_block_delta","index":0}})", Case::unknown,
         "missing key at event.delta"},
        {R"({"type":"stream_event","event":{"type":"content_block_delta","index":0,"delta":{"type":"citations_delta","citation":{}}}})",
         Case::unknown, "unsupported or malformed value at event.delta"},
        {R"({"type":"stream_event","event":{"type":"content_block_delta","index":0,"delta":{"type":"thinking_delta","thinking":"a","text":""}}})",
         Case::unknown, "unsupported or malformed value at event.delta.text"},
        {R"({"type":"stream_event","event":{"type":"content_block_delta","index":0,"delta":{"type":"thinking_delta","thinking":"a","text":null}}})",
         Case::stream},
        {R"({"type":"stream_event","event":{"type":"message_start"}})", Case::unknown, "missing key at event.message"},
        {R"({"type":"stream_event","event":{"type":"message_delta","message":{"id":"m"}}})", Case::stream},
        {R"({"type":"stream_event","event":{"type":"message_delta","message":{"content":3}}})", Case::unknown,
         "type mismatch at event.message.content"},
        {R"({"type":"stream_event","event":{"type":"content_block_start","index":0,"content_block":{"type":"tool_use","id":"t","name":"Bash"}}})",
         Case::unknown, "missing key at event.content_block.input"},
        {R"({"type":"stream_event","event":{"type":"content_block_start","content_block":{"type":"text","text":""}}})",
         Case::unknown, "missing key at event.index"},
        {R"({"type":"stream_event","event":{"type":"Ping"}})", Case::unknown, "unsupported or malformed value at event"},
        {R"({"type":"stream_event"})", Case::unknown, "missing key at event"},
        {R"({"type":"stream_event","event":{"type":"ping"},"parent_tool_use_id":3})", Case::unknown,
         "type mismatch at parent_tool_use_id"},
    });
}

// Both "delta" and "usage" may appear in a step whose type does not use them. They are then
// ignored rather than refused.
TEST(ClaudeStream, DeltaAndUsageOnlyWhereTheKindCarriesThem)
{
    const auto messageDelta = decodeRecord<CLIEvent::StreamEvent>(
        R"({"type":"stream_event","event":{"type":"message_delta","delta":{"stop_reason":"end_turn"},"usage":{"output_tokens":9}}})");
    EXPECT_EQ(messageDelta.event.usage->output_tokens, 9);
    // The delta of a message_delta holds a stop reason and not a typed piece of content, so it is
    // left unread and only the usage is kept.
    EXPECT_FALSE(messageDelta.event.delta);
    // The delta is missing from the written form as well, and so is the session_id around the
    // step, although message records keep theirs.
    EXPECT_EQ(reencoded(R"({"type":"stream_event","event":{"type":"message_delta","delta":{"stop_reason":"end_turn"},"usage":{"output_tokens":9}},"session_id":"s"})"),
              json(R"({"type":"stream_event","event":{"type":"message_delta","usage":{"output_tokens":9}}})"));

    const auto blockDelta = decodeRecord<CLIEvent::StreamEvent>(
        R"({"type":"stream_event","event":{"type":"content_block_delta","index":2,"delta":{"type":"input_json_delta","partial_json":"{\"a\""},"usage":{"output_tokens":9}}})");
    // This is the reverse case: a block delta keeps its delta and loses its usage.
    EXPECT_FALSE(blockDelta.event.usage);
    EXPECT_EQ(blockDelta.event.index, 2);
    EXPECT_EQ(blockDelta.event.delta->kind, CLIEvent::Delta::Kind::input);
    // The piece is only the beginning of a JSON text, {"a", and could not be parsed alone. It is
    // kept as a string, with just the escapes of the outer line resolved.
    EXPECT_EQ(blockDelta.event.delta->value, QStringLiteral("{\"a\""));

    const auto thinking = decodeRecord<CLIEvent::StreamEvent>(
        R"({"type":"stream_event","event":{"type":"content_block_delta","index":0,"delta":{"type":"thinking_delta","thinking":"hm","text":null}}})");
    EXPECT_EQ(thinking.event.delta->kind, CLIEvent::Delta::Kind::thinking);

    // A ping does not need an index, but one that is given is kept and written back.
    const auto ping = decodeRecord<CLIEvent::StreamEvent>(R"({"type":"stream_event","event":{"type":"ping","index":1}})");
    EXPECT_EQ(ping.event.toJson(), json(R"({"type":"ping","index":1})"));
}

// The type name and the key that holds the text both depend on the kind, and writing and reading
// must agree on them. For Kind::input the pair is input_json_delta and partial_json.
TEST(ClaudeStream, EveryDeltaRoundTrips)
{
    using Kind = CLIEvent::Delta::Kind;
    // Only the first row spells out std::tuple. It fixes the element type of the list, and the
    // remaining braces are converted to it.
    for (const auto& [kind, type, key] : {std::tuple {Kind::text, "text_delta", "text"},
                                          {Kind::thinking, "thinking_delta", "thinking"},
                                          {Kind::input, "input_json_delta", "partial_json"},
                                          {Kind::signature, "signature_delta", "signature"}}) {
        const CLIEvent::Delta delta {kind, QStringLiteral("piece")};
        const Json written = delta.toJson();
        // Comparing the whole object also rules out extra members: there is the type and one key
        // with the piece.
        EXPECT_EQ(written, (Json {{"type", type}, {key, "piece"}}));
        EXPECT_EQ(delta.type(), QLatin1String(type));
        // Reading starts from what was just written, so a name changed on one side only shows up
        // here.
        const auto read = CLIEvent::Delta::fromJson(JsonDecoder(written));
        EXPECT_EQ(read.kind, kind);
        EXPECT_EQ(read.value, QStringLiteral("piece"));
    }
}

// The contents of rate_limit_info are optional, whereas command_lifecycle needs a state, and
// tool_progress needs its tool's id and name and the elapsed seconds as a whole number.
TEST(ClaudeSideEvents, RateLimitsLifecycleAndProgress)
{
    // unifiedWindows is an object keyed by window name, and that name becomes part of the path, as
    // in unifiedWindows.five_hour.utilization. An array in its place is a type mismatch.
    expectLines({
        {R"({"type":"rate_limit_event"})", Case::rateLimit},
        {R"({"type":"rate_limit_event","rate_limit_info":{"resetsAt":"soon"}})", Case::unknown,
         "type mismatch at rate_limit_info.resetsAt"},
        {R"({"type":"rate_limit_event","rate_limit_info":{"unifiedWindows":{"five_hour":{"utilization":"high"}}}})",
         Case::unknown, "type mismatch at rate_limit_info.unifiedWindows.five_hour.utilization"},
        {R"({"type":"rate_limit_event","rate_limit_info":{"unifiedWindows":[]}})", Case::unknown,
         "type mismatch at rate_limit_info.unifiedWindows"},
        {R"({"type":"command_lifecycle","state":"running"})", Case::commandLifecycle},
        {R"({"type":"command_lifecycle","command_uuid":"c"})", Case::unknown, "missing key at state"},
        {R"({"type":"tool_progress","tool_use_id":"t","tool_name":"Bash","elapsed_time_seconds":3})", Case::toolProgress},
        {R"({"type":"tool_progress","tool_use_id":"t","tool_name":"Bash"})", Case::unknown,
         "missing key at elapsed_time_seconds"},
        {R"({"type":"tool_progress","tool_use_id":"t","tool_name":"Bash","elapsed_time_seconds":3.5})", Case::unknown,
         "unsupported or malformed value at elapsed_time_seconds"},
        {R"({"type":"tool_progress","tool_name":"Bash","elapsed_time_seconds":3})", Case::unknown,
         "missing key at tool_use_id"},
    });

    // An empty info is present but has nothing set, and it is written back as {} and not as null.
    const auto empty = decodeRecord<CLIEvent::RateLimitEvent>(R"({"type":"rate_limit_event","rate_limit_info":{}})");
    ASSERT_TRUE(empty.rate_limit_info);
    EXPECT_EQ(empty.rate_limit_info->toJson(), Json::object());

    // The info is copied out of the decoded record, which is a temporary and is gone at the end of
    // this statement. A reference here would dangle.
    const auto info = *decodeRecord<CLIEvent::RateLimitEvent>(
                           R"({"type":"rate_limit_event","rate_limit_info":{"resetsAt":1767139200,"utilization":0.5,"rate_limit_type":"five_hour","is_using_overage":true,"unifiedWindows":{"five_hour":{"utilization":0.82,"resetsAt":1767139200.25},"seven_day":{}}}})")
                           .rate_limit_info;
    EXPECT_EQ(info.resetsAt, 1767139200.0);
    EXPECT_EQ(info.utilization, 0.5);
    // Only the camel-case keys are read.
    EXPECT_FALSE(info.rateLimitType);
    EXPECT_FALSE(info.isUsingOverage);
    ASSERT_EQ(info.unifiedWindows->size(), 2u);
    // Reset times are held as doubles, so the quarter second survives. 0.25 is exact in binary at
    // this size, which makes a plain equality check reliable.
    EXPECT_EQ(info.unifiedWindows->at(QStringLiteral("five_hour")).resetsAt, 1767139200.25);
    // A window with nothing in it keeps its entry in the map; just its fields are absent. Writing
    // it back therefore gives "seven_day":{} below.
    EXPECT_FALSE(info.unifiedWindows->at(QStringLiteral("seven_day")).utilization);
    EXPECT_EQ(info.toJson().at("unifiedWindows"),
              json(R"({"five_hour":{"utilization":0.82,"resetsAt":1767139200.25},"seven_day":{}})"));
    // An empty map of windows differs from no map at all: the optional is set and holds no
    // entries.
    EXPECT_TRUE(decodeRecord<CLIEvent::RateLimitEvent>(
                    R"({"type":"rate_limit_event","rate_limit_info":{"unifiedWindows":{}}})")
                    .rate_limit_info->unifiedWindows->empty());

    EXPECT_FALSE(decodeRecord<CLIEvent::CommandLifecycleEvent>(R"({"type":"command_lifecycle","state":"done"})").command_uuid);
    // Null and unknown keys vanish together here, heartbeat for being null and extra for being
    // unknown, while the optional task_id stays.
    EXPECT_EQ(reencoded(R"({"type":"tool_progress","tool_use_id":"t","tool_name":"Bash","elapsed_time_seconds":3,"task_id":"k","heartbeat":null,"extra":1})"),
              json(R"({"type":"tool_progress","tool_use_id":"t","tool_name":"Bash","elapsed_time_seconds":3,"task_id":"k"})"));
}

} // namespace
