// The records of Claude's stream-json lines: messages, system notices,
// results, partial-message steps, rate limits, command lifecycle and tool
// progress.

#include "core/Harness/CLIEvents/CLIEvent.h"
#include "core/Harness/CLIEvents/CLIEventCoding.h"
#include "core/Harness/JsonFields.h"

namespace mirovanti {

using namespace cli_coding;

// ---- Usage ---------------------------------------------------------------------

CLIEvent::Usage::Cache CLIEvent::Usage::Cache::fromJson(const JsonDecoder& d)
{
    // A null or missing object never reaches this reader when Usage asks for it through
    // decodeIfPresent. An empty object does, and gives a Cache with both counts unset.
    const auto k = d.keyed();
    // Designated initializers have to follow the declaration order of the members, so moving a
    // field in the class means moving it here too. They are also evaluated in that order, which
    // decides the error raised first when several keys are bad.
    return {
        .ephemeral_5m_input_tokens = k.decodeIfPresent<qint64>("ephemeral_5m_input_tokens"),
        .ephemeral_1h_input_tokens = k.decodeIfPresent<qint64>("ephemeral_1h_input_tokens"),
    };
}

// Starting from Json::object() matters: a default Json is null, so a Cache with no counts would
// otherwise be written as null instead of {}.
Json CLIEvent::Usage::Cache::toJson() const
{
    Json o = Json::object();
    putIfPresent(o, "ephemeral_5m_input_tokens", ephemeral_5m_input_tokens);
    putIfPresent(o, "ephemeral_1h_input_tokens", ephemeral_1h_input_tokens);
    return o;
}

// Counts are copied under the keys they arrive with and are not summed or reconciled, so
// cached_input_tokens and cache_read_input_tokens stay separate. An unset count means the record
// did not give one, which differs from a count of 0.
CLIEvent::Usage CLIEvent::Usage::fromJson(const JsonDecoder& d)
{
    const auto k = d.keyed();
    return {
        .input_tokens = k.decodeIfPresent<qint64>("input_tokens"),
        .output_tokens = k.decodeIfPresent<qint64>("output_tokens"),
        .cached_input_tokens = k.decodeIfPresent<qint64>("cached_input_tokens"),
        .cache_read_input_tokens = k.decodeIfPresent<qint64>("cache_read_input_tokens"),
        .cache_creation_input_tokens = k.decodeIfPresent<qint64>("cache_creation_input_tokens"),
        .cache_write_input_tokens = k.decodeIfPresent<qint64>("cache_write_input_tokens"),
        .cache_creation = k.decodeIfPresent<Cache>("cache_creation"),
    };
}

Json CLIEvent::Usage::toJson() const
{
    Json o = Json::object();
    putIfPresent(o, "input_tokens", input_tokens);
    putIfPresent(o, "output_tokens", output_tokens);
    putIfPresent(o, "cached_input_tokens", cached_input_tokens);
    putIfPresent(o, "cache_read_input_tokens", cache_read_input_tokens);
    putIfPresent(o, "cache_creation_input_tokens", cache_creation_input_tokens);
    putIfPresent(o, "cache_write_input_tokens", cache_write_input_tokens);
    // cache_creation is itself a record, so its own toJson shapes the nested object; it sits
    // beside the flat cache_creation_input_tokens count and does not replace it.
    putIfPresent(o, "cache_creation", cache_creation);
    return o;
}

// ---- Blocks, content, messages -----------------------------------------------------

CLIEvent::Block CLIEvent::Block::fromJson(const JsonDecoder& d)
{
    // Reading goes in two passes. The first picks up the known keys whatever the block type is,
    // and the second checks that the keys this type depends on were there. An error in an optional
    // key is therefore raised before "unknown block" is considered.
    const auto k = d.keyed();
    Block b {
        .type = k.decode<QString>("type"),
        .text = k.decodeIfPresent<QString>("text"),
        .thinking = k.decodeIfPresent<QString>("thinking"),
        .id = k.decodeIfPresent<QString>("id"),
        .name = k.decodeIfPresent<QString>("name"),
        .tool_use_id = k.decodeIfPresent<QString>("tool_use_id"),
        .input = objectIfPresent(k, "input"),
        .content = k.decodeIfPresent<CLIJSON>("content"),
        .is_error = k.decodeIfPresent<bool>("is_error"),
        .source = k.decodeIfPresent<CLIJSON>("source"),
    };
    // The fields stay optional in the struct because one Block serves all five types; these
    // branches are what lets a reader of a decoded "text" block rely on text being set. An empty
    // string passes, since require rejects absent and null.
    if (b.type == QLatin1String("text")) {
        require(k, "text");
    } else if (b.type == QLatin1String("thinking")) {
        require(k, "thinking");
    } else if (b.type == QLatin1String("tool_use")) {
        require(k, "id");
        require(k, "name");
        require(k, "input");
    } else if (b.type == QLatin1String("tool_result")) {
        // The key must exist but its value may be null, so contains is tested here instead of
        // calling require outright. With {"type": "tool_result", "tool_use_id": "t1", "content":
        // null} the first pass leaves content unset and the step below sets it to a null CLIJSON;
        // without the content key, decoding fails.
        require(k, "tool_use_id");
        // A tool's output may be null, and is then held as the null value.
        if (!k.contains("content"))
            require(k, "content");
        if (!b.content)
            b.content = CLIJSON();
    } else if (b.type != QLatin1String("image")) {
        // An image gets past the checks with no required key, so source can still be unset on it.
        // Other type names end here, and supporting a new one needs its own branch above.
        d.fail(DecodeError::Kind::DataCorrupted, QStringLiteral("unknown block"));
    }
    return b;
}

Json CLIEvent::Block::toJson() const
{
    // The nested braces make nlohmann build an object, because the inner pair starts with a
    // string. The type is written first and unconditionally; the optional fields are written from
    // what is held, without repeating the per-type checks of fromJson.
    Json o = {{"type", type}};
    putIfPresent(o, "text", text);
    putIfPresent(o, "thinking", thinking);
    putIfPresent(o, "id", id);
    putIfPresent(o, "name", name);
    putIfPresent(o, "tool_use_id", tool_use_id);
    putIfPresent(o, "input", input);
    putIfPresent(o, "content", content);
    putIfPresent(o, "is_error", is_error);
    putIfPresent(o, "source", source);
    return o;
}

CLIEvent::Content CLIEvent::Content::fromJson(const JsonDecoder& d)
{
    // Content has two forms on the wire, a plain string or a list of blocks. The string is tested
    // first, so everything else, an object or a number included, goes to the list decoder and
    // fails with its error.
    if (d.json().is_string())
        return {d.decode<QString>()};
    // Neither a text nor a list of valid blocks: the list's error stands.
    return {d.decode<std::vector<Block>>()};
}

Json CLIEvent::Content::toJson() const
{
    // text() doubles as the test for which form is held: a null pointer means the blocks are. The
    // form read is the form written, so a plain string does not turn into a one-element list of
    // text blocks.
    if (const QString* t = text())
        return Json(*t);
    return Json(*blocks());
}

CLIEvent::Message CLIEvent::Message::fromJson(const JsonDecoder& d)
{
    // No key is required, so an empty object decodes to a Message with nothing set. Code using a
    // message has to check content and usage before reading them.
    const auto k = d.keyed();
    return {
        .id = k.decodeIfPresent<QString>("id"),
        .model = k.decodeIfPresent<QString>("model"),
        .content = k.decodeIfPresent<Content>("content"),
        .usage = k.decodeIfPresent<Usage>("usage"),
    };
}

Json CLIEvent::Message::toJson() const
{
    Json o = Json::object();
    putIfPresent(o, "id", id);
    putIfPresent(o, "model", model);
    putIfPresent(o, "content", content);
    putIfPresent(o, "usage", usage);
    return o;
}

CLIEvent::MessageEvent CLIEvent::MessageEvent::fromJson(const JsonDecoder& d)
{
    // type and message are the required keys. session_id and sessionId are two different keys and
    // are kept in separate fields, with neither filling in for the other. The two API error fields
    // are read by jsonField from the raw object instead of through the keyed decoder.
    const auto k = d.keyed();
    return {
        .type = k.decode<QString>("type"),
        .message = k.decode<Message>("message"),
        .session_id = k.decodeIfPresent<QString>("session_id"),
        .uuid = k.decodeIfPresent<QString>("uuid"),
        .parent_tool_use_id = k.decodeIfPresent<QString>("parent_tool_use_id"),
        .timestamp = k.decodeIfPresent<QString>("timestamp"),
        .sessionId = k.decodeIfPresent<QString>("sessionId"),
        .cwd = k.decodeIfPresent<QString>("cwd"),
        .is_api_error_message = jsonField::boolean(k.json(), "is_api_error_message"),
        .api_error_status = jsonField::integer(k.json(), "api_error_status"),
    };
}

Json CLIEvent::MessageEvent::toJson() const
{
    // The message goes through its own toJson, so the nested object holds the keys Message keeps,
    // not everything the original line carried.
    Json o = {{"type", type}, {"message", message}};
    putIfPresent(o, "session_id", session_id);
    putIfPresent(o, "uuid", uuid);
    putIfPresent(o, "parent_tool_use_id", parent_tool_use_id);
    putIfPresent(o, "timestamp", timestamp);
    putIfPresent(o, "sessionId", sessionId);
    putIfPresent(o, "cwd", cwd);
    putIfPresent(o, "is_api_error_message", is_api_error_message);
    putIfPresent(o, "api_error_status", api_error_status);
    return o;
}

// ---- System notices and results ----------------------------------------------------

CLIEvent::SystemEvent::MCPServer CLIEvent::SystemEvent::MCPServer::fromJson(const JsonDecoder& d)
{
    // Of a server entry just the status is kept; other keys in it are ignored here and so are
    // missing from what toJson writes.
    return {.status = d.keyed().decodeIfPresent<QString>("status")};
}

Json CLIEvent::SystemEvent::MCPServer::toJson() const
{
    Json o = Json::object();
    putIfPresent(o, "status", status);
    return o;
}

CLIEvent::SystemEvent CLIEvent::SystemEvent::fromJson(const JsonDecoder& d)
{
    // One record serves all subtypes. Unlike Block, nothing is checked against the subtype: an
    // unfamiliar one decodes normally, and fields such as attempt or mcp_servers may be unset even
    // where the subtype suggests them.
    const auto k = d.keyed();
    return {
        .type = k.decode<QString>("type"),
        .subtype = k.decode<QString>("subtype"),
        .session_id = k.decodeIfPresent<QString>("session_id"),
        .status = k.decodeIfPresent<QString>("status"),
        .cwd = k.decodeIfPresent<QString>("cwd"),
        .mcp_servers = k.decodeIfPresent<std::vector<MCPServer>>("mcp_servers"),
        .attempt = jsonField::integer(k.json(), "attempt"),
        .retry_delay_ms = jsonField::integer(k.json(), "retry_delay_ms"),
        .error_status = jsonField::integer(k.json(), "error_status"),
    };
}

Json CLIEvent::SystemEvent::toJson() const
{
    // type and subtype are plain members that fromJson requires, so they are written without a
    // presence test.
    Json o = {{"type", type}, {"subtype", subtype}};
    putIfPresent(o, "session_id", session_id);
    putIfPresent(o, "status", status);
    putIfPresent(o, "cwd", cwd);
    putIfPresent(o, "mcp_servers", mcp_servers);
    putIfPresent(o, "attempt", attempt);
    putIfPresent(o, "retry_delay_ms", retry_delay_ms);
    putIfPresent(o, "error_status", error_status);
    return o;
}

CLIEvent::ResultEvent CLIEvent::ResultEvent::fromJson(const JsonDecoder& d)
{
    // is_error is required here, while on a Block it is optional: a result line that does not say
    // whether it failed is refused instead of being taken as a success. The subtype is kept as
    // text and not compared with is_error.
    const auto k = d.keyed();
    return {
        .type = k.decode<QString>("type"),
        .subtype = k.decode<QString>("subtype"),
        .is_error = k.decode<bool>("is_error"),
        .api_error_status = jsonField::integer(k.json(), "api_error_status"),
        .total_cost_usd = k.decodeIfPresent<double>("total_cost_usd"),
        .num_turns = k.decodeIfPresent<qint64>("num_turns"),
        .duration_ms = k.decodeIfPresent<qint64>("duration_ms"),
        .result = k.decodeIfPresent<QString>("result"),
        .uuid = k.decodeIfPresent<QString>("uuid"),
        .session_id = k.decodeIfPresent<QString>("session_id"),
        .usage = k.decodeIfPresent<Usage>("usage"),
    };
}

Json CLIEvent::ResultEvent::toJson() const
{
    // is_error is written even when false, because fromJson would refuse the record without it.
    Json o = {{"type", type}, {"subtype", subtype}, {"is_error", is_error}};
    putIfPresent(o, "api_error_status", api_error_status);
    putIfPresent(o, "total_cost_usd", total_cost_usd);
    putIfPresent(o, "num_turns", num_turns);
    putIfPresent(o, "duration_ms", duration_ms);
    putIfPresent(o, "result", result);
    putIfPresent(o, "uuid", uuid);
    putIfPresent(o, "session_id", session_id);
    putIfPresent(o, "usage", usage);
    return o;
}

// ---- Partial-message stream --------------------------------------------------------

namespace {

// One row ties a delta kind to its wire type and to the key that carries its text. The pointers
// refer to string literals, so they stay valid for the whole run.
struct DeltaForm {
    CLIEvent::Delta::Kind kind;
    const char* type;
    const char* key;
};

// Decoding searches this table by type and encoding searches it by kind, so both directions agree
// as long as kinds and type names are unique. A new Kind needs a row here before a Delta of that
// kind is encoded or asked for its type.
constexpr DeltaForm kDeltaForms[] = {
    {CLIEvent::Delta::Kind::text, "text_delta", "text"},
    {CLIEvent::Delta::Kind::thinking, "thinking_delta", "thinking"},
    {CLIEvent::Delta::Kind::input, "input_json_delta", "partial_json"},
    {CLIEvent::Delta::Kind::signature, "signature_delta", "signature"},
};

// Read leniently: a marker of another shape is as good as none.
std::optional<CLIEvent::StreamEvent::Abandoned> abandonedBlocks(const Json& event)
{
    // The test on from is for presence, not for zero, so from_block_index 0 is a valid marker. A
    // set from also proves marker is non-null, which is what makes the dereference in the return
    // statement valid. api_message_id may be missing without voiding the marker.
    const Json* marker = jsonField::object(event, "abandoned_blocks");
    const auto from = marker ? jsonField::integer(*marker, "from_block_index") : std::nullopt;
    if (!from)
        return std::nullopt;
    return CLIEvent::StreamEvent::Abandoned {jsonField::string(*marker, "api_message_id"), *from};
}

// Returns a reference into the static table, so callers may keep it without copying.
const DeltaForm& formOf(CLIEvent::Delta::Kind kind)
{
    for (const auto& form : kDeltaForms)
        if (form.kind == kind)
            return form;
    // Reached only for a kind without a row, which is undefined behaviour in a release build, not
    // a reported error.
    Q_UNREACHABLE();
}

} // namespace

QString CLIEvent::Delta::type() const { return QLatin1String(formOf(kind).type); }

CLIEvent::Delta CLIEvent::Delta::fromJson(const JsonDecoder& d)
{
    // The type picks the row, and the row names the single key to read. {"type":
    // "input_json_delta", "partial_json": "{\"a\":"} matches the third row and gives kind input
    // with the value {"a":, a fragment that is kept as text and not parsed.
    const auto k = d.keyed();
    // Read as std::string so that the comparison with the table's const char* is by content.
    const auto type = k.decode<std::string>("type");
    for (const auto& form : kDeltaForms) {
        if (type != form.type)
            continue;
        // A thinking delta that also carries text could be read either way.
        if (form.kind == Kind::thinking && k.hasValue("text"))
            k.at("text").fail(DecodeError::Kind::DataCorrupted, QStringLiteral("ambiguous delta"));
        // The row's key is decoded as required, so a text_delta without "text" fails here instead
        // of yielding an empty value.
        return {.kind = form.kind, .value = k.decode<QString>(form.key)};
    }
    d.fail(DecodeError::Kind::DataCorrupted, QStringLiteral("unknown delta"));
}

Json CLIEvent::Delta::toJson() const
{
    // The inverse of fromJson through the same row: kind thinking with value "Hm" becomes {"type":
    // "thinking_delta", "thinking": "Hm"}.
    const auto& form = formOf(kind);
    return {{"type", form.type}, {form.key, value}};
}

CLIEvent::Stream CLIEvent::Stream::fromJson(const JsonDecoder& d)
{
    // delta and usage start out empty because their handling depends on the type. In particular,
    // the "delta" of a message_delta is not a Delta record, and decoding it before looking at the
    // type would make such events fail.
    const auto k = d.keyed();
    Stream s {
        .type = k.decode<QString>("type"),
        .index = k.decodeIfPresent<qint64>("index"),
        .message = k.decodeIfPresent<Message>("message"),
        .content_block = k.decodeIfPresent<Block>("content_block"),
        .delta = std::nullopt,
        .usage = std::nullopt,
    };
    // As in Block, the branches turn optional fields into guarantees: after a content_block_start,
    // index and content_block are set. An index of 0 satisfies the check, since require looks for
    // a value and not for a non-zero one.
    if (s.type == QLatin1String("message_start")) {
        require(k, "message");
    } else if (s.type == QLatin1String("content_block_start")) {
        require(k, "index");
        require(k, "content_block");
    } else if (s.type == QLatin1String("content_block_delta")) {
        require(k, "index");
        // Decoded as required, so a missing delta, an unknown delta type or an ambiguous one fails
        // the whole stream event.
        s.delta = k.decode<Delta>("delta");
    } else if (s.type == QLatin1String("content_block_stop")) {
        require(k, "index");
    } else if (s.type == QLatin1String("message_delta")) {
        // The message-level "delta" (stop reason) is not kept.
        s.usage = k.decodeIfPresent<Usage>("usage");
    } else if (s.type != QLatin1String("message_stop") && s.type != QLatin1String("ping")) {
        // message_stop and ping are accepted with nothing but their type; other names not handled
        // above are refused.
        d.fail(DecodeError::Kind::DataCorrupted, QStringLiteral("unknown stream event"));
    }
    return s;
}

Json CLIEvent::Stream::toJson() const
{
    // What fromJson dropped does not come back: {"type": "message_delta", "delta": {"stop_reason":
    // "end_turn"}, "usage": {"output_tokens": 12}} is written with its type and usage alone.
    Json o = {{"type", type}};
    putIfPresent(o, "index", index);
    putIfPresent(o, "message", message);
    putIfPresent(o, "content_block", content_block);
    putIfPresent(o, "delta", delta);
    putIfPresent(o, "usage", usage);
    return o;
}

CLIEvent::StreamEvent CLIEvent::StreamEvent::fromJson(const JsonDecoder& d)
{
    // The wrapper is strict about the nested event, whose errors pass through, but not about
    // abandoned_blocks: a malformed marker leaves that field unset and the event is still
    // delivered.
    const auto k = d.keyed();
    return {
        .type = k.decode<QString>("type"),
        .event = k.decode<Stream>("event"),
        .parent_tool_use_id = k.decodeIfPresent<QString>("parent_tool_use_id"),
        .abandoned_blocks = abandonedBlocks(k.json()),
    };
}

Json CLIEvent::StreamEvent::Abandoned::toJson() const
{
    // from_block_index is the one field a marker cannot exist without, matching the check in
    // abandonedBlocks.
    Json o = {{"from_block_index", from_block_index}};
    putIfPresent(o, "api_message_id", api_message_id);
    return o;
}

Json CLIEvent::StreamEvent::toJson() const
{
    Json o = {{"type", type}, {"event", event}};
    putIfPresent(o, "parent_tool_use_id", parent_tool_use_id);
    putIfPresent(o, "abandoned_blocks", abandoned_blocks);
    return o;
}

// ---- Rate limits, command lifecycle, tool progress --------------------------------

CLIEvent::RateLimitInfo::Window CLIEvent::RateLimitInfo::Window::fromJson(const JsonDecoder& d)
{
    // resetsAt is held as a double both here and in RateLimitInfo, so a fractional value is not
    // cut to an integer.
    const auto k = d.keyed();
    return {
        .utilization = k.decodeIfPresent<double>("utilization"),
        .resetsAt = k.decodeIfPresent<double>("resetsAt"),
    };
}

Json CLIEvent::RateLimitInfo::Window::toJson() const
{
    Json o = Json::object();
    putIfPresent(o, "utilization", utilization);
    putIfPresent(o, "resetsAt", resetsAt);
    return o;
}

CLIEvent::RateLimitInfo CLIEvent::RateLimitInfo::fromJson(const JsonDecoder& d)
{
    // The fixed keys are read in one go; unifiedWindows is filled in afterwards because its keys
    // are data, not names known in advance.
    const auto k = d.keyed();
    RateLimitInfo info {
        .status = k.decodeIfPresent<QString>("status"),
        .resetsAt = k.decodeIfPresent<double>("resetsAt"),
        .rateLimitType = k.decodeIfPresent<QString>("rateLimitType"),
        .utilization = k.decodeIfPresent<double>("utilization"),
        .isUsingOverage = k.decodeIfPresent<bool>("isUsingOverage"),
        .overageStatus = k.decodeIfPresent<QString>("overageStatus"),
        .overageDisabledReason = k.decodeIfPresent<QString>("overageDisabledReason"),
        .unifiedWindows = std::nullopt,
    };
    // Absent and null leave the map unset, while {} gives a map that is set but empty. toJson
    // keeps the two apart by omitting the key in the first case and writing {} in the second.
    if (k.hasValue("unifiedWindows")) {
        // Every key is a window name.
        const JsonDecoder windows = k.at("unifiedWindows");
        // This check has to come before get_ref, which would otherwise throw the JSON library's
        // own type error instead of a decoding error.
        if (!windows.json().is_object())
            windows.typeMismatch("Dictionary");
        // Creates the empty map inside the optional; the loop dereferences it, so this must run
        // first.
        info.unifiedWindows.emplace();
        for (const auto& [name, value] : windows.json().get_ref<const Json::object_t&>())
            info.unifiedWindows->emplace(QString::fromStdString(name), windows.inner(value).decode<Window>());
    }
    return info;
}

Json CLIEvent::RateLimitInfo::toJson() const
{
    Json o = Json::object();
    putIfPresent(o, "status", status);
    putIfPresent(o, "resetsAt", resetsAt);
    putIfPresent(o, "rateLimitType", rateLimitType);
    putIfPresent(o, "utilization", utilization);
    putIfPresent(o, "isUsingOverage", isUsingOverage);
    putIfPresent(o, "overageStatus", overageStatus);
    putIfPresent(o, "overageDisabledReason", overageDisabledReason);
    if (unifiedWindows) {
        // Built by hand to turn the QString window names back into UTF-8 keys, mirroring
        // fromStdString on the way in.
        Json windows = Json::object();
        for (const auto& [name, window] : *unifiedWindows)
            windows[name.toStdString()] = window.toJson();
        o["unifiedWindows"] = std::move(windows);
    }
    return o;
}

CLIEvent::RateLimitEvent CLIEvent::RateLimitEvent::fromJson(const JsonDecoder& d)
{
    // rate_limit_info is optional, so a decoded event does not guarantee that there are limits to
    // read.
    const auto k = d.keyed();
    return {
        .type = k.decode<QString>("type"),
        .rate_limit_info = k.decodeIfPresent<RateLimitInfo>("rate_limit_info"),
        .session_id = k.decodeIfPresent<QString>("session_id"),
        .uuid = k.decodeIfPresent<QString>("uuid"),
    };
}

Json CLIEvent::RateLimitEvent::toJson() const
{
    Json o = {{"type", type}};
    putIfPresent(o, "rate_limit_info", rate_limit_info);
    putIfPresent(o, "session_id", session_id);
    putIfPresent(o, "uuid", uuid);
    return o;
}

CLIEvent::CommandLifecycleEvent CLIEvent::CommandLifecycleEvent::fromJson(const JsonDecoder& d)
{
    // state is required but kept as free text, so a state name this code does not know is passed
    // on instead of refused. command_uuid may be missing, so an event cannot be assumed to point
    // at a command.
    const auto k = d.keyed();
    return {
        .type = k.decode<QString>("type"),
        .command_uuid = k.decodeIfPresent<QString>("command_uuid"),
        .state = k.decode<QString>("state"),
        .wakeup_source = k.decodeIfPresent<QString>("wakeup_source"),
        .uuid = k.decodeIfPresent<QString>("uuid"),
        .session_id = k.decodeIfPresent<QString>("session_id"),
    };
}

Json CLIEvent::CommandLifecycleEvent::toJson() const
{
    Json o = {{"type", type}, {"state", state}};
    putIfPresent(o, "command_uuid", command_uuid);
    putIfPresent(o, "wakeup_source", wakeup_source);
    putIfPresent(o, "uuid", uuid);
    putIfPresent(o, "session_id", session_id);
    return o;
}

CLIEvent::ToolProgressEvent CLIEvent::ToolProgressEvent::fromJson(const JsonDecoder& d)
{
    // The tool's id, its name and the elapsed time are required along with the type. An unset
    // heartbeat is kept distinct from false.
    const auto k = d.keyed();
    return {
        .type = k.decode<QString>("type"),
        .tool_use_id = k.decode<QString>("tool_use_id"),
        .tool_name = k.decode<QString>("tool_name"),
        .elapsed_time_seconds = k.decode<qint64>("elapsed_time_seconds"),
        .parent_tool_use_id = k.decodeIfPresent<QString>("parent_tool_use_id"),
        .task_id = k.decodeIfPresent<QString>("task_id"),
        .heartbeat = k.decodeIfPresent<bool>("heartbeat"),
        .subagent_type = k.decodeIfPresent<QString>("subagent_type"),
        .uuid = k.decodeIfPresent<QString>("uuid"),
        .session_id = k.decodeIfPresent<QString>("session_id"),
    };
}

Json CLIEvent::ToolProgressEvent::toJson() const
{
    // These four are the keys fromJson insists on, so they are written unconditionally, an elapsed
    // time of 0 included.
    Json o = {{"type", type},
              {"tool_use_id", tool_use_id},
              {"tool_name", tool_name},
              {"elapsed_time_seconds", elapsed_time_seconds}};
    putIfPresent(o, "parent_tool_use_id", parent_tool_use_id);
    putIfPresent(o, "task_id", task_id);
    putIfPresent(o, "heartbeat", heartbeat);
    putIfPresent(o, "subagent_type", subagent_type);
    putIfPresent(o, "uuid", uuid);
    putIfPresent(o, "session_id", session_id);
    return o;
}

} // namespace mirovanti
