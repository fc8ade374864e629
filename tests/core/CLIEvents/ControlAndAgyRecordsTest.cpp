/*
 * Checks three families of lines: control requests and responses, local lines whose type starts
 * with an underscore, and agent lines tagged by "event" instead of "type". For both tag styles a
 * table of raw lines fixes the expected case or diagnostic. Typed decoding then looks at single
 * fields, and writing the record back shows which keys survive. An optional body may be missing
 * altogether, but once it is present its required keys are enforced.
 */
#include "tests/core/CLIEvents/LineCases.h"

using namespace mirovanti;
using namespace mirovanti::test;
using Case = CLIEvent::Case;

namespace {

TEST(ControlEvents, ControlAndLocalLines)
{
    // A bare control_request passes, yet one whose request lacks subtype fails at request.subtype.
    // A response body needs both subtype and request_id, and its error may be null. A leading
    // underscore alone does not make a line local: _provider is not a known tag and ends up as an
    // unknown event.
    expectLines({
        {R"({"type":"control_request"})", Case::control},
        {R"({"type":"control_response"})", Case::control},
        {R"({"type":"control_cancel_request"})", Case::control},
        {R"({"type":"control_request","request_id":"r","request":{"tool_name":"Bash"}})", Case::unknown,
         "missing key at request.subtype"},
        {R"({"type":"control_request","request_id":"r","request":{"subtype":"can_use_tool","input":[]}})", Case::unknown,
         "type mismatch at request.input"},
        {R"({"type":"control_response","response":{"subtype":"success"}})", Case::unknown,
         "missing key at response.request_id"},
        {R"({"type":"control_response","response":{"request_id":"r"}})", Case::unknown, "missing key at response.subtype"},
        {R"({"type":"control_response","response":{"subtype":"error","request_id":"r","error":null}})", Case::control},
        {R"({"type":"_stderr"})", Case::local},
        {R"({"type":"_closed","exitCode":0})", Case::local},
        {R"({"type":"_interrupted"})", Case::local},
        {R"({"type":"_delivery_failed","message":"Broken pipe"})", Case::local},
        {R"({"type":"_control_error","operation":"set_model","message":"x"})", Case::local},
        {R"({"type":"_permission_refusal","message":""})", Case::local},
        {R"({"type":"_provider"})", Case::unknown, "unknown event: _provider"},
        {R"({"type":"_stderr","text":5})", Case::unknown, "type mismatch at text"},
    });
    // Neither exitCode nor signal comes back, so code working from the written form sees only that
    // the line was _closed.
    const auto closed = decodeRecord<CLIEvent::LocalEvent>(R"({"type":"_closed","exitCode":0,"signal":null})");
    EXPECT_EQ(closed.toJson(), json(R"({"type":"_closed"})"));
    // A missing text stays absent and does not become an empty string.
    EXPECT_FALSE(decodeRecord<CLIEvent::LocalEvent>(R"({"type":"_stderr"})").text);
    EXPECT_FALSE(decodeRecord<CLIEvent::ControlEvent>(
                     R"({"type":"control_response","response":{"subtype":"error","request_id":"r","error":null}})")
                     .response->error);
    // A cancel line carries its id at the top level and has no body, so both request and response
    // must be unset.
    const auto cancel = decodeRecord<CLIEvent::ControlEvent>(R"({"type":"control_cancel_request","request_id":"r"})");
    EXPECT_EQ(cancel.request_id, QStringLiteral("r"));
    EXPECT_FALSE(cancel.request || cancel.response);
}

TEST(ControlEvents, RequestsReencodeForTheQuestionBuilder)
{
    // The broker hands this form to the question builder: nested input kept
    // whole, keys outside the record gone.
    EXPECT_EQ(reencoded(R"({"type":"control_request","request_id":"r1","session_id":"s","request":{"subtype":"can_use_tool","tool_name":"AskUserQuestion","input":{"questions":[{"question":"Which?","multiSelect":false,"options":[{"label":"A"},{"label":"B","description":null}]}]},"tool_use_id":"toolu_1","permission_suggestions":[]}})"),
              json(R"({"type":"control_request","request_id":"r1","request":{"subtype":"can_use_tool","tool_name":"AskUserQuestion","input":{"questions":[{"question":"Which?","multiSelect":false,"options":[{"label":"A"},{"label":"B","description":null}]}]},"tool_use_id":"toolu_1"}})"));
    // The inner response is free-form JSON and passes through whole, including keys such as mode
    // and n that no field names.
    EXPECT_EQ(reencoded(R"({"type":"control_response","response":{"subtype":"success","request_id":"r","response":{"mode":"plan","n":2}}})"),
              json(R"({"type":"control_response","response":{"subtype":"success","request_id":"r","response":{"mode":"plan","n":2}}})"));
}

TEST(AgyEvents, StepLinesDecodeOrFailWithTheirPath)
{
    // An unfamiliar step_type such as hologram still decodes, but step_index is required and must
    // be a whole number: "0" is a type mismatch and 0.5 a malformed value. An error code may be a
    // list, and a bad number in it is reported by position; 18446744073709551615, the largest
    // unsigned 64-bit value, fails at code.Index 1. A null event has its own diagnostic, different
    // from that of a wrong type.
    expectLines({
        {R"({"event":"init","init":{"model":"m","tools":["a"]}})", Case::gemini},
        {R"({"event":"step_update","step_update":{"step_index":0,"step_type":"tool"}})", Case::gemini},
        {R"({"event":"step_update","step_update":{"step_index":3,"step_type":"hologram"}})", Case::gemini},
        {R"({"event":"step_update"})", Case::gemini},
        {R"({"event":"result"})", Case::gemini},
        {R"({"event":"step_update","step_update":{"step_type":"tool"}})", Case::unknown,
         "missing key at step_update.step_index"},
        {R"({"event":"step_update","step_update":{"step_index":"0","step_type":"tool"}})", Case::unknown,
         "type mismatch at step_update.step_index"},
        {R"({"event":"step_update","step_update":{"step_index":0.5,"step_type":"tool"}})", Case::unknown,
         "unsupported or malformed value at step_update.step_index"},
        {R"({"event":"step_update","step_update":{"step_index":0,"step_type":"tool","tool_info":{"parameters":"ls"}}})",
         Case::unknown, "type mismatch at step_update.tool_info.parameters"},
        {R"({"event":"step_update","step_update":{"step_index":0,"step_type":"tool","tool_info":{"error":{"code":[1,18446744073709551615]}}}})",
         Case::unknown, "unsupported or malformed value at step_update.tool_info.error.code.Index 1"},
        {R"({"event":"init","init":{"tools":"all"}})", Case::unknown, "type mismatch at init.tools"},
        {R"({"event":"result","denied_actions":[{"display_name":1}]})", Case::unknown,
         "type mismatch at denied_actions.Index 0.display_name"},
        {R"({"event":"heartbeat"})", Case::unknown, "unknown event: heartbeat"},
        {R"({"event":5})", Case::unknown, "type mismatch at event"},
        {R"({"event":null})", Case::unknown, "null value at event"},
    });
}

TEST(AgyEvents, RecordsKeepWhatWasRead)
{
    const auto init = decodeRecord<CLIEvent::GeminiEvent>(
        R"({"event":"init","conversation_id":"c","init":{"model":"gemini-3.8-flash-high","cwd":"/p","permission_mode":"full","tools":["read_file"]}})");
    // Stops the test here when the body is missing, since the next lines dereference it.
    ASSERT_TRUE(init.start);
    EXPECT_EQ(init.start->model, QStringLiteral("gemini-3.8-flash-high"));
    EXPECT_EQ(init.start->tools, std::vector<QString> {QStringLiteral("read_file")});
    // Written back under "init", never "start".
    EXPECT_EQ(init.toJson(),
              json(R"({"event":"init","conversation_id":"c","init":{"model":"gemini-3.8-flash-high","cwd":"/p","permission_mode":"full","tools":["read_file"]}})"));

    const auto result = decodeRecord<CLIEvent::GeminiEvent>(
        R"({"event":"result","result":{"status":"SUCCESS","usage":{"total_tokens":12}},"denied_actions":[]})");
    // This reference points into result, which therefore has to stay alive for the checks below.
    const auto& usage = *result.result->usage;
    EXPECT_EQ(usage.total_tokens, 12);
    // Counters missing from the line stay unset, so a total of 12 can be known without its parts.
    EXPECT_FALSE(usage.input_tokens || usage.output_tokens || usage.thinking_tokens || usage.cache_read_tokens);
    // An empty list is present and empty, which differs from a line that has no denied_actions at
    // all.
    EXPECT_TRUE(result.denied_actions->empty());

    // The list sits beside result and does not depend on it. An entry without a name keeps its
    // place, so "Write" is still found at position 1.
    const auto bare = decodeRecord<CLIEvent::GeminiEvent>(R"({"event":"result","denied_actions":[{},{"display_name":"Write"}]})");
    EXPECT_FALSE(bare.result);
    EXPECT_FALSE(bare.denied_actions->at(0).display_name);
    EXPECT_EQ(bare.denied_actions->at(1).display_name, QStringLiteral("Write"));

    // The duration arrives as the integer 2 and is read as a floating-point number, whereas
    // step_index stays a whole number.
    const auto step = decodeRecord<CLIEvent::GeminiEvent>(
        R"({"event":"step_update","step_update":{"step_index":4,"step_type":"subagent","state":"ACTIVE","duration_seconds":2,"subagent_info":{"subagents":[{"type_name":"researcher","log_uri":"file:///l"}]}}})");
    EXPECT_EQ(step.step_update->step_index, 4);
    EXPECT_EQ(step.step_update->duration_seconds, 2.0);
    EXPECT_EQ(step.step_update->subagent_info->subagents->front().type_name, QStringLiteral("researcher"));
    EXPECT_EQ(step.toJson(),
              json(R"({"event":"step_update","step_update":{"step_index":4,"step_type":"subagent","state":"ACTIVE","duration_seconds":2.0,"subagent_info":{"subagents":[{"type_name":"researcher","log_uri":"file:///l"}]}}})"));
}

} // namespace
