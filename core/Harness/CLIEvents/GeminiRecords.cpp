// The records of agy's step events ("init", "step_update", "result").

#include "core/Harness/CLIEvents/CLIEvent.h"
#include "core/Harness/CLIEvents/CLIEventCoding.h"

namespace mirovanti {

using namespace cli_coding;

using GeminiEvent = CLIEvent::GeminiEvent;

// Inside GeminiEvent the name Usage means this record and not the CLIEvent::Usage that the Codex
// records read; the key names belong to this engine. The total is taken as sent and is not added
// up from the other counts, so it may be missing while they are present.
GeminiEvent::Usage GeminiEvent::Usage::fromJson(const JsonDecoder& d)
{
    const auto k = d.keyed();
    return {
        .input_tokens = k.decodeIfPresent<qint64>("input_tokens"),
        .output_tokens = k.decodeIfPresent<qint64>("output_tokens"),
        .thinking_tokens = k.decodeIfPresent<qint64>("thinking_tokens"),
        .cache_read_tokens = k.decodeIfPresent<qint64>("cache_read_tokens"),
        .total_tokens = k.decodeIfPresent<qint64>("total_tokens"),
    };
}

Json GeminiEvent::Usage::toJson() const
{
    Json o = Json::object();
    putIfPresent(o, "input_tokens", input_tokens);
    putIfPresent(o, "output_tokens", output_tokens);
    putIfPresent(o, "thinking_tokens", thinking_tokens);
    putIfPresent(o, "cache_read_tokens", cache_read_tokens);
    putIfPresent(o, "total_tokens", total_tokens);
    return o;
}

GeminiEvent::Init GeminiEvent::Init::fromJson(const JsonDecoder& d)
{
    const auto k = d.keyed();
    // Tools is an optional list, so a missing list can be told apart from an empty one.
    return {
        .model = k.decodeIfPresent<QString>("model"),
        .cwd = k.decodeIfPresent<QString>("cwd"),
        .permission_mode = k.decodeIfPresent<QString>("permission_mode"),
        .tools = k.decodeIfPresent<std::vector<QString>>("tools"),
    };
}

Json GeminiEvent::Init::toJson() const
{
    Json o = Json::object();
    putIfPresent(o, "model", model);
    putIfPresent(o, "cwd", cwd);
    putIfPresent(o, "permission_mode", permission_mode);
    putIfPresent(o, "tools", tools);
    return o;
}

// Parameters stay a JSON object because their keys depend on the tool. The error is a structured
// record shared with the Codex failure events, unlike the error of Result, which is a plain
// string.
GeminiEvent::Tool GeminiEvent::Tool::fromJson(const JsonDecoder& d)
{
    const auto k = d.keyed();
    return {
        .name = k.decodeIfPresent<QString>("name"),
        .parameters = objectIfPresent(k, "parameters"),
        .output = k.decodeIfPresent<QString>("output"),
        .error = k.decodeIfPresent<FailureEvent::Failure>("error"),
    };
}

Json GeminiEvent::Tool::toJson() const
{
    Json o = Json::object();
    putIfPresent(o, "name", name);
    putIfPresent(o, "parameters", parameters);
    putIfPresent(o, "output", output);
    putIfPresent(o, "error", error);
    return o;
}

// All four fields are optional, so an entry that gives only a role still decodes. The
// conversation_id here is the entry's own field and is not filled in from the step or event around
// it.
GeminiEvent::Subagent GeminiEvent::Subagent::fromJson(const JsonDecoder& d)
{
    const auto k = d.keyed();
    return {
        .type_name = k.decodeIfPresent<QString>("type_name"),
        .role = k.decodeIfPresent<QString>("role"),
        .conversation_id = k.decodeIfPresent<QString>("conversation_id"),
        .log_uri = k.decodeIfPresent<QString>("log_uri"),
    };
}

Json GeminiEvent::Subagent::toJson() const
{
    Json o = Json::object();
    putIfPresent(o, "type_name", type_name);
    putIfPresent(o, "role", role);
    putIfPresent(o, "conversation_id", conversation_id);
    putIfPresent(o, "log_uri", log_uri);
    return o;
}

GeminiEvent::SubagentInfo GeminiEvent::SubagentInfo::fromJson(const JsonDecoder& d)
{
    // The list sits in a wrapper object of its own, so a reader passes two optional levels:
    // subagent_info on the step, then subagents inside it.
    return {.subagents = d.keyed().decodeIfPresent<std::vector<Subagent>>("subagents")};
}

Json GeminiEvent::SubagentInfo::toJson() const
{
    Json o = Json::object();
    putIfPresent(o, "subagents", subagents);
    return o;
}

// The index and the type are the two keys a step cannot do without. The type is not checked
// against stepTypes here, so a step of a new type still decodes; GeminiEventDecoder::accept makes
// that comparison afterwards and only logs it. This differs from the Codex items, where an
// unlisted type fails the event.
GeminiEvent::Step GeminiEvent::Step::fromJson(const JsonDecoder& d)
{
    const auto k = d.keyed();
    // Text_delta, text and message are read from three separate keys and never merged. Tool_name
    // likewise stands beside the name inside tool_info, and either may be present without the
    // other.
    return {
        .step_index = k.decode<qint64>("step_index"),
        .step_type = k.decode<QString>("step_type"),
        .state = k.decodeIfPresent<QString>("state"),
        .text_delta = k.decodeIfPresent<QString>("text_delta"),
        .tool_name = k.decodeIfPresent<QString>("tool_name"),
        .tool_info = k.decodeIfPresent<Tool>("tool_info"),
        .conversation_id = k.decodeIfPresent<QString>("conversation_id"),
        .duration_seconds = k.decodeIfPresent<double>("duration_seconds"),
        .usage = k.decodeIfPresent<Usage>("usage"),
        .subagent_info = k.decodeIfPresent<SubagentInfo>("subagent_info"),
        .text = k.decodeIfPresent<QString>("text"),
        .message = k.decodeIfPresent<QString>("message"),
    };
}

Json GeminiEvent::Step::toJson() const
{
    // Step_index and step_type are written even when the index is 0, since fromJson requires both.
    Json o = {{"step_index", step_index}, {"step_type", step_type}};
    putIfPresent(o, "state", state);
    putIfPresent(o, "text_delta", text_delta);
    putIfPresent(o, "tool_name", tool_name);
    putIfPresent(o, "tool_info", tool_info);
    putIfPresent(o, "conversation_id", conversation_id);
    putIfPresent(o, "duration_seconds", duration_seconds);
    putIfPresent(o, "usage", usage);
    putIfPresent(o, "subagent_info", subagent_info);
    putIfPresent(o, "text", text);
    putIfPresent(o, "message", message);
    return o;
}

// Nothing is required, so a result object of {} decodes with every field empty. A missing
// interrupted is therefore distinct from false, and a reader has to decide what a missing value
// means.
GeminiEvent::Result GeminiEvent::Result::fromJson(const JsonDecoder& d)
{
    const auto k = d.keyed();
    return {
        .conversation_id = k.decodeIfPresent<QString>("conversation_id"),
        .status = k.decodeIfPresent<QString>("status"),
        .error = k.decodeIfPresent<QString>("error"),
        .response = k.decodeIfPresent<QString>("response"),
        .duration_seconds = k.decodeIfPresent<double>("duration_seconds"),
        .num_turns = k.decodeIfPresent<qint64>("num_turns"),
        .interrupted = k.decodeIfPresent<bool>("interrupted"),
        .usage = k.decodeIfPresent<Usage>("usage"),
    };
}

Json GeminiEvent::Result::toJson() const
{
    // Starts from an explicit object because no key is certain to be written.
    Json o = Json::object();
    putIfPresent(o, "conversation_id", conversation_id);
    putIfPresent(o, "status", status);
    putIfPresent(o, "error", error);
    putIfPresent(o, "response", response);
    putIfPresent(o, "duration_seconds", duration_seconds);
    putIfPresent(o, "num_turns", num_turns);
    putIfPresent(o, "interrupted", interrupted);
    putIfPresent(o, "usage", usage);
    return o;
}

// A denied entry without a display_name still decodes and keeps its place in the list, so the
// number of entries can be larger than the number of names.
GeminiEvent::Denied GeminiEvent::Denied::fromJson(const JsonDecoder& d)
{
    return {.display_name = d.keyed().decodeIfPresent<QString>("display_name")};
}

Json GeminiEvent::Denied::toJson() const
{
    Json o = Json::object();
    putIfPresent(o, "display_name", display_name);
    return o;
}

// The step types that pass without a log entry. "unknown" is itself a listed value, so a step that
// the engine labels that way is not reported, while a type that is not in the set is. Adding a
// type here silences its entry but adds no handling for it.
const QSet<QString>& GeminiEvent::stepTypes()
{
    static const QSet<QString> types {
        QStringLiteral("user_input"), QStringLiteral("agent_response"), QStringLiteral("tool"),
        QStringLiteral("unknown"),    QStringLiteral("subagent"),       QStringLiteral("system_message"),
    };
    return types;
}

// The kind of event is read from the key "event", not from "type" as in the Codex and control
// records. The nested records are all optional and are not checked against that kind, so an event
// named "step_update" may arrive without its step; accept tests step_update before using it for
// that reason.
GeminiEvent GeminiEvent::fromJson(const JsonDecoder& d)
{
    const auto k = d.keyed();
    // The JSON key "init" fills the field called start, the one place in this record where the two
    // names differ.
    return {
        .event = k.decode<QString>("event"),
        .conversation_id = k.decodeIfPresent<QString>("conversation_id"),
        .start = k.decodeIfPresent<Init>("init"),
        .step_update = k.decodeIfPresent<Step>("step_update"),
        .result = k.decodeIfPresent<Result>("result"),
        .denied_actions = k.decodeIfPresent<std::vector<Denied>>("denied_actions"),
    };
}

Json GeminiEvent::toJson() const
{
    Json o = {{"event", event}};
    putIfPresent(o, "conversation_id", conversation_id);
    // Written under "init", not "start", so that fromJson finds it again.
    putIfPresent(o, "init", start);
    putIfPresent(o, "step_update", step_update);
    putIfPresent(o, "result", result);
    putIfPresent(o, "denied_actions", denied_actions);
    return o;
}

} // namespace mirovanti
