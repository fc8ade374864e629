// The records of Codex's `exec --json` events and of the token-count and
// context lines of its rollout files.

#include "core/Harness/CLIEvents/CLIEvent.h"

namespace mirovanti {

// ---- Exec events -----------------------------------------------------------------

CLIEvent::ThreadEvent CLIEvent::ThreadEvent::fromJson(const JsonDecoder& d)
{
    // Both keys go through decode, the required form, so a thread event missing either one does
    // not decode. The fields of the braces are read in the order written, so type is looked up
    // before thread_id.
    const auto k = d.keyed();
    return {.type = k.decode<QString>("type"), .thread_id = k.decode<QString>("thread_id")};
}

Json CLIEvent::ThreadEvent::toJson() const { return {{"type", type}, {"thread_id", thread_id}}; }

// Only type is required; a turn event that carries nothing else still decodes, with the other
// fields left empty. The type text is stored as read and is not compared with any list here.
CLIEvent::TurnEvent CLIEvent::TurnEvent::fromJson(const JsonDecoder& d)
{
    const auto k = d.keyed();
    // Designated initializers must follow the order in which the header declares the fields, so a
    // new field has to go in at the same position here. It also needs its own line in toJson, or
    // it is lost when the event is written back.
    return {
        .type = k.decode<QString>("type"),
        .turn_id = k.decodeIfPresent<QString>("turn_id"),
        .timestamp = k.decodeIfPresent<QString>("timestamp"),
        .model = k.decodeIfPresent<QString>("model"),
        .usage = k.decodeIfPresent<Usage>("usage"),
    };
}

Json CLIEvent::TurnEvent::toJson() const
{
    // The required key is written unconditionally and the optional ones through putIfPresent,
    // which mirrors the split between decode and decodeIfPresent in fromJson. Moving a key from
    // one group to the other means changing both functions.
    Json o = {{"type", type}};
    putIfPresent(o, "turn_id", turn_id);
    putIfPresent(o, "timestamp", timestamp);
    putIfPresent(o, "model", model);
    putIfPresent(o, "usage", usage);
    return o;
}

// A change must name its path, while its kind may be missing. An entry of {"path": "a.txt"}
// therefore gives path "a.txt" and no kind.
CLIEvent::Item::Change CLIEvent::Item::Change::fromJson(const JsonDecoder& d)
{
    const auto k = d.keyed();
    return {.path = k.decode<QString>("path"), .kind = k.decodeIfPresent<QString>("kind")};
}

Json CLIEvent::Item::Change::toJson() const
{
    Json o = {{"path", path}};
    putIfPresent(o, "kind", kind);
    return o;
}

// Text is the one key kept from a to-do entry. Any other key of the entry is not stored, so toJson
// cannot give it back.
CLIEvent::Item::Todo CLIEvent::Item::Todo::fromJson(const JsonDecoder& d)
{
    return {.text = d.keyed().decode<QString>("text")};
}

Json CLIEvent::Item::Todo::toJson() const { return {{"text", text}}; }

// The item types that ItemEvent::fromJson lets through. A new kind of item has to be added here as
// well as to the fields of Item, because an item whose type is not listed fails its whole event.
// The list is built on the first call and shared afterwards, and the comparison is exact and
// case-sensitive.
const QStringList& CLIEvent::Item::types()
{
    static const QStringList types {
        QStringLiteral("agent_message"), QStringLiteral("reasoning"),     QStringLiteral("command_execution"),
        QStringLiteral("file_change"),   QStringLiteral("mcp_tool_call"), QStringLiteral("web_search"),
        QStringLiteral("todo_list"),     QStringLiteral("error"),
    };
    return types;
}

// One flat record serves every item type: id and type are required, and the rest are optional
// because each type fills only some of them. Nothing here ties a field to a type, so an item of
// type "command_execution" without a command still decodes, and code that reads a field must test
// that it is there.
CLIEvent::Item CLIEvent::Item::fromJson(const JsonDecoder& d)
{
    const auto k = d.keyed();
    // The last three fields are read as CLIJSON rather than as a typed record, so this function
    // does not prescribe keys for what a tool takes or gives back.
    return {
        .id = k.decode<QString>("id"),
        .type = k.decode<QString>("type"),
        .text = k.decodeIfPresent<QString>("text"),
        .command = k.decodeIfPresent<QString>("command"),
        .aggregated_output = k.decodeIfPresent<QString>("aggregated_output"),
        .exit_code = k.decodeIfPresent<qint64>("exit_code"),
        .changes = k.decodeIfPresent<std::vector<Change>>("changes"),
        .server = k.decodeIfPresent<QString>("server"),
        .tool = k.decodeIfPresent<QString>("tool"),
        .query = k.decodeIfPresent<QString>("query"),
        .items = k.decodeIfPresent<std::vector<Todo>>("items"),
        .message = k.decodeIfPresent<QString>("message"),
        .status = k.decodeIfPresent<QString>("status"),
        .arguments = k.decodeIfPresent<CLIJSON>("arguments"),
        .result = k.decodeIfPresent<CLIJSON>("result"),
        .error = k.decodeIfPresent<CLIJSON>("error"),
    };
}

Json CLIEvent::Item::toJson() const
{
    // Id and type are the two keys that fromJson requires, so writing them unconditionally keeps
    // the output readable by fromJson.
    Json o = {{"id", id}, {"type", type}};
    putIfPresent(o, "text", text);
    putIfPresent(o, "command", command);
    putIfPresent(o, "aggregated_output", aggregated_output);
    putIfPresent(o, "exit_code", exit_code);
    putIfPresent(o, "changes", changes);
    putIfPresent(o, "server", server);
    putIfPresent(o, "tool", tool);
    putIfPresent(o, "query", query);
    putIfPresent(o, "items", items);
    putIfPresent(o, "message", message);
    putIfPresent(o, "status", status);
    putIfPresent(o, "arguments", arguments);
    putIfPresent(o, "result", result);
    putIfPresent(o, "error", error);
    return o;
}

// Reads the item first and checks its type afterwards, so an item lacking its id or type is
// reported for that and not as an unknown item. The check sits here and not in Item::fromJson,
// which means an Item decoded on its own accepts any type.
CLIEvent::ItemEvent CLIEvent::ItemEvent::fromJson(const JsonDecoder& d)
{
    const auto k = d.keyed();
    ItemEvent event {.type = k.decode<QString>("type"), .item = k.decode<Item>("item")};
    // Going through k.at("item") ties the failure to the item key instead of the whole event. An
    // item of type "plan", for example, is not among the listed types and ends here, even when its
    // other fields are well formed.
    if (!Item::types().contains(event.item.type))
        k.at("item").fail(DecodeError::Kind::DataCorrupted, QStringLiteral("unknown item"));
    return event;
}

Json CLIEvent::ItemEvent::toJson() const { return {{"type", type}, {"item", item}}; }

// No key is required, so an empty error object decodes to an empty Failure. Code and status are
// read as CLIJSON, not as a string or a number, so their JSON type is not fixed here.
// GeminiEvent::Tool reads its error with this record too, so a change here reaches both engines.
CLIEvent::FailureEvent::Failure CLIEvent::FailureEvent::Failure::fromJson(const JsonDecoder& d)
{
    const auto k = d.keyed();
    return {
        .message = k.decodeIfPresent<QString>("message"),
        .code = k.decodeIfPresent<CLIJSON>("code"),
        .status = k.decodeIfPresent<CLIJSON>("status"),
    };
}

Json CLIEvent::FailureEvent::Failure::toJson() const
{
    // With no required key to start from, the object is created explicitly, so a Failure with
    // nothing set is still written as an object.
    Json o = Json::object();
    putIfPresent(o, "message", message);
    putIfPresent(o, "code", code);
    putIfPresent(o, "status", status);
    return o;
}

// A message can stand at the top level, inside error, or in both places. Both are kept apart and
// neither is copied to the other, so a reader has to choose between them.
CLIEvent::FailureEvent CLIEvent::FailureEvent::fromJson(const JsonDecoder& d)
{
    const auto k = d.keyed();
    return {
        .type = k.decode<QString>("type"),
        .message = k.decodeIfPresent<QString>("message"),
        .error = k.decodeIfPresent<Failure>("error"),
    };
}

Json CLIEvent::FailureEvent::toJson() const
{
    Json o = {{"type", type}};
    putIfPresent(o, "message", message);
    putIfPresent(o, "error", error);
    return o;
}

// ---- Rollout records -----------------------------------------------------------------

CLIEvent::UsageRecord::Info CLIEvent::UsageRecord::Info::fromJson(const JsonDecoder& d)
{
    // The total and the last usage are separate optional records. Neither is worked out from the
    // other, so one may be present alone.
    const auto k = d.keyed();
    return {
        .total_token_usage = k.decodeIfPresent<Usage>("total_token_usage"),
        .last_token_usage = k.decodeIfPresent<Usage>("last_token_usage"),
    };
}

Json CLIEvent::UsageRecord::Info::toJson() const
{
    Json o = Json::object();
    putIfPresent(o, "total_token_usage", total_token_usage);
    putIfPresent(o, "last_token_usage", last_token_usage);
    return o;
}

// Type is required once there is a payload, while info may be missing. A payload of {"type": "x"}
// decodes with no info.
CLIEvent::UsageRecord::Payload CLIEvent::UsageRecord::Payload::fromJson(const JsonDecoder& d)
{
    const auto k = d.keyed();
    return {.type = k.decode<QString>("type"), .info = k.decodeIfPresent<Info>("info")};
}

Json CLIEvent::UsageRecord::Payload::toJson() const
{
    Json o = {{"type", type}};
    putIfPresent(o, "info", info);
    return o;
}

// Info is accepted in two places, directly on the record or inside its payload, and each is stored
// where it was found. Code that wants the counts has to look at both info and payload.info.
CLIEvent::UsageRecord CLIEvent::UsageRecord::fromJson(const JsonDecoder& d)
{
    const auto k = d.keyed();
    return {
        .type = k.decode<QString>("type"),
        .timestamp = k.decodeIfPresent<QString>("timestamp"),
        .info = k.decodeIfPresent<Info>("info"),
        .payload = k.decodeIfPresent<Payload>("payload"),
    };
}

Json CLIEvent::UsageRecord::toJson() const
{
    Json o = {{"type", type}};
    putIfPresent(o, "timestamp", timestamp);
    putIfPresent(o, "info", info);
    putIfPresent(o, "payload", payload);
    return o;
}

// Every key is optional, so this decoder does not tell one kind of context line from another; that
// is left to the type of the enclosing event. Id and session_id are separate fields and neither
// stands in for the other.
CLIEvent::ContextEvent::Payload CLIEvent::ContextEvent::Payload::fromJson(const JsonDecoder& d)
{
    const auto k = d.keyed();
    return {
        .id = k.decodeIfPresent<QString>("id"),
        .session_id = k.decodeIfPresent<QString>("session_id"),
        .cwd = k.decodeIfPresent<QString>("cwd"),
        .model = k.decodeIfPresent<QString>("model"),
        .turn_id = k.decodeIfPresent<QString>("turn_id"),
    };
}

Json CLIEvent::ContextEvent::Payload::toJson() const
{
    Json o = Json::object();
    putIfPresent(o, "id", id);
    putIfPresent(o, "session_id", session_id);
    putIfPresent(o, "cwd", cwd);
    putIfPresent(o, "model", model);
    putIfPresent(o, "turn_id", turn_id);
    return o;
}

// The payload itself is required although nothing in it is. {"type": "x", "payload": {}} decodes
// to an event with an empty payload, whereas {"type": "x"} alone does not decode.
CLIEvent::ContextEvent CLIEvent::ContextEvent::fromJson(const JsonDecoder& d)
{
    const auto k = d.keyed();
    return {.type = k.decode<QString>("type"), .payload = k.decode<Payload>("payload")};
}

Json CLIEvent::ContextEvent::toJson() const { return {{"type", type}, {"payload", payload}}; }

} // namespace mirovanti
