/*
 * Turns one raw line of engine output into a typed event and assigns it to an engine family.
 * decode() parses the bytes, and fromJson() picks a record by the line's tag and lets that record
 * read the whole object; an exception on the way comes back as an unknown event with a diagnostic.
 * family() goes by the decoded case and rereads the raw bytes through Tag only for unknown events.
 * A per-thread slot, filled while a line is being delivered, lets decode() return the decoding
 * already made.
 */
#include "core/Harness/CLIEvents/CLIEvent.h"

#include "core/Harness/CLIEvents/EngineEventDecoders.h"
#include "core/Harness/CLIEvents/JsonLineParser.h"

#include <string_view>
#include <unordered_map>

namespace mirovanti {

namespace {

using Case = CLIEvent::Case;

// The tags of lines that carry "type", and the case each selects.
const std::unordered_map<std::string_view, Case>& typeTags()
{
    // The keys are views of string literals, which live as long as the program, so the map owns no
    // text. A case used here needs its own return in the switch of fromJson().
    static const std::unordered_map<std::string_view, Case> tags {
        {"assistant", Case::message},
        {"user", Case::message},
        {"system", Case::system},
        {"result", Case::result},
        {"stream_event", Case::stream},
        {"rate_limit_event", Case::rateLimit},
        {"command_lifecycle", Case::commandLifecycle},
        {"tool_progress", Case::toolProgress},
        {"thread.started", Case::thread},
        {"turn.started", Case::turn},
        {"turn.completed", Case::turn},
        {"item.started", Case::item},
        {"item.updated", Case::item},
        {"item.completed", Case::item},
        {"turn.failed", Case::failure},
        {"error", Case::failure},
        {"event_msg", Case::usage},
        {"token_count", Case::usage},
        {"session_meta", Case::context},
        {"turn_context", Case::context},
        {"control_request", Case::control},
        {"control_response", Case::control},
        {"control_cancel_request", Case::control},
        {"_stderr", Case::local},
        {"_closed", Case::local},
        {"_interrupted", Case::local},
        {"_delivery_failed", Case::local},
        {"_control_error", Case::local},
        {"_permission_refusal", Case::local},
    };
    return tags;
}

// agy's lines carry no "type"; these are the event names it prints.
bool isGeminiEventName(const QString& name)
{
    // "result" is also a "type" tag, but the two do not clash: fromJson() asks this only for a
    // line without "type".
    return name == QLatin1String("init") || name == QLatin1String("step_update") || name == QLatin1String("result");
}

// A rollout "event_msg" is a usage event only when its payload is a token count.
CLIEvent usageOrUnknown(CLIEvent::UsageRecord record)
{
    // A "token_count" line passes straight through. An "event_msg" whose payload type is
    // "agent_message" becomes the unknown tag "event_msg.agent_message", so the diagnostic names
    // the inner type.
    if (record.type == QLatin1String("event_msg")) {
        if (!record.payload)
            return {CLIEvent::Unknown {QStringLiteral("event_msg.missing")}};
        if (record.payload->type != QLatin1String("token_count"))
            return {CLIEvent::Unknown {QStringLiteral("event_msg.") + record.payload->type}};
    }
    return {std::move(record)};
}

QString diagnosticOf(const DecodeError& error)
{
    QString reason;
    QString path = error.pathText();
    switch (error.kind()) {
    case DecodeError::Kind::TypeMismatch: reason = QStringLiteral("type mismatch"); break;
    case DecodeError::Kind::ValueNotFound: reason = QStringLiteral("null value"); break;
    case DecodeError::Kind::KeyNotFound:
        reason = QStringLiteral("missing key");
        // The error holds the missing key apart from its path, so they are joined here: path
        // "item" and key "id" give "missing key at item.id". With an empty path the key stands
        // alone, without a leading dot.
        path = path.isEmpty() ? error.missingKey() : path + QLatin1Char('.') + error.missingKey();
        break;
    case DecodeError::Kind::DataCorrupted: reason = QStringLiteral("unsupported or malformed value"); break;
    }
    return reason + QStringLiteral(" at ") + path;
}

// The text of a key when it holds one.
std::optional<QString> textAt(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    // get_ref borrows the stored string without a copy and throws for another kind, so the
    // is_string() check must come first.
    return QString::fromStdString(it->get_ref<const std::string&>());
}

// `wanted` inside the object under `key`, read as a record of the two
// optional texts "type" and "step_type": when either holds anything but a
// text or null, the record does not read and gives nothing.
std::optional<QString> innerTag(const Json& line, const char* key, const char* wanted)
{
    const auto it = line.find(key);
    if (it == line.end() || !it->is_object())
        return std::nullopt;
    // Both keys are checked whichever one is wanted: {"type": "x", "step_type": 3} gives nothing
    // even when "type" is asked for.
    for (const char* inner : {"type", "step_type"}) {
        const auto value = it->find(inner);
        if (value != it->end() && !value->is_null() && !value->is_string())
            return std::nullopt;
    }
    return textAt(*it, wanted);
}

} // namespace

bool CLIEvent::isClaude() const
{
    // Not interchangeable with family(): a failure is true here but belongs to the Codex family
    // there, while usage and context are false here and fall to the Claude family there.
    switch (kind()) {
    case Case::message:
    case Case::system:
    case Case::result:
    case Case::stream:
    case Case::failure:
    case Case::control:
    case Case::local:
    case Case::rateLimit:
    case Case::commandLifecycle:
    case Case::toolProgress: return true;
    default: return false;
    }
}

CLIEvent CLIEvent::fromJson(const JsonDecoder& d)
{
    const auto k = d.keyed();
    // A "type" that is present decides, even when it holds null.
    if (!k.contains("type")) {
        const auto event = k.decode<QString>("event");
        if (isGeminiEventName(event))
            return {GeminiEvent::fromJson(d)};
        // An unfamiliar event name is kept as the tag, so the line still decodes and its name
        // reaches the diagnostic.
        return {Unknown {event}};
    }
    const auto type = k.decode<std::string>("type");
    const auto tag = typeTags().find(type);
    if (tag == typeTags().end())
        return {Unknown {QString::fromStdString(type)}};
    switch (tag->second) {
    case Case::message: return {MessageEvent::fromJson(d)};
    case Case::system: return {SystemEvent::fromJson(d)};
    case Case::result: return {ResultEvent::fromJson(d)};
    case Case::stream: return {StreamEvent::fromJson(d)};
    case Case::thread: return {ThreadEvent::fromJson(d)};
    case Case::turn: return {TurnEvent::fromJson(d)};
    case Case::item: return {ItemEvent::fromJson(d)};
    case Case::failure: return {FailureEvent::fromJson(d)};
    case Case::usage: return usageOrUnknown(UsageRecord::fromJson(d));
    case Case::context: return {ContextEvent::fromJson(d)};
    case Case::control: return {ControlEvent::fromJson(d)};
    case Case::local: return {LocalEvent::fromJson(d)};
    case Case::rateLimit: return {RateLimitEvent::fromJson(d)};
    case Case::commandLifecycle: return {CommandLifecycleEvent::fromJson(d)};
    case Case::toolProgress: return {ToolProgressEvent::fromJson(d)};
    // The tag table never yields these two: gemini comes from the "event" branch and unknown from
    // a failed lookup. Mapping a tag to either would run into Q_UNREACHABLE, which is undefined
    // behaviour.
    case Case::gemini:
    case Case::unknown: break;
    }
    Q_UNREACHABLE();
}

Json CLIEvent::toJson() const
{
    return std::visit(
        [](const auto& record) -> Json {
            // Unknown has no toJson(), so this must be a compile-time branch. Only the tag
            // survives: an unknown agy event "foo" is written as {"type": "foo"}, without its
            // other keys.
            if constexpr (std::is_same_v<std::decay_t<decltype(record)>, Unknown>)
                return {{"type", record.tag}};
            else
                return record.toJson();
        },
        payload);
}

CLIEvent::Decoded CLIEvent::decode(const QByteArray& line)
{
    // Both the bytes and their text must match the slot, so a receiver that decodes a different
    // line during a delivery gets a fresh parse. The bytes are compared first, which spares the
    // text conversion on a mismatch.
    if (const auto& delivering = deliveringLine();
        delivering && delivering->decoded.original == line && QString::fromUtf8(line) == delivering->line)
        return delivering->decoded;
    try {
        const Json json = parseJsonLine(line);
        CLIEvent event = fromJson(JsonDecoder(json));
        std::optional<QString> diagnostic;
        // `unknown` points into `event`, so the diagnostic has to be built before the event is
        // moved into the result.
        if (const auto* unknown = event.as<Unknown>())
            diagnostic = QStringLiteral("unknown event: ") + unknown->tag;
        return {std::move(event), line, std::move(diagnostic)};
    } catch (const DecodeError& error) {
        return {{Unknown {QStringLiteral("malformed")}}, line, diagnosticOf(error)};
    } catch (const std::exception&) {
        return {{Unknown {QStringLiteral("malformed")}}, line, QStringLiteral("decode failure at ")};
    }
}

CLIEvent::Family CLIEvent::family(const Decoded& decoded, HarnessProvider provider)
{
    switch (decoded.event.kind()) {
    case Case::thread:
    case Case::turn:
    case Case::item:
    case Case::failure: return Family::codex;
    case Case::gemini: return Family::gemini;
    case Case::unknown: break;
    default: return Family::claude;
    }
    // An unknown event may carry a made-up tag such as "malformed" or "event_msg.missing", so the
    // line's own "type" is read from the original bytes.
    const Tag tag(decoded.original);
    // Without a text "type", a text under "event" is enough for Gemini, whatever the name. A line
    // with neither, including one that does not parse, goes to Claude.
    if (!tag.type)
        return tag.event ? Family::gemini : Family::claude;
    if (CodexEventDecoder::types().contains(*tag.type))
        return Family::codex;
    // A tag Codex adds later stays with a Codex conversation; the program's
    // own lines never count as Codex.
    if (provider == HarnessProvider::codex && !tag.type->startsWith(QLatin1Char('_')))
        return Family::codex;
    return Family::claude;
}

CLIEvent::Tag::Tag(QByteArrayView line)
{
    Json json;
    try {
        json = parseJsonLine(line);
    } catch (const DecodeError&) {
        // Leaves all four fields absent, which callers see as a line without tags.
        return;
    }
    if (!json.is_object())
        return;
    type = textAt(json, "type");
    event = textAt(json, "event");
    item = innerTag(json, "item", "type");
    step = innerTag(json, "step_update", "step_type");
}

// Returned by reference because the reader writes it: AgentProcessOutput::handOut sets the slot
// before each receiver call and puts the earlier value back afterwards, so a delivery nested in
// another does not lose the outer line.
std::optional<CLIEvent::DeliveringLine>& CLIEvent::deliveringLine()
{
    // Per thread, so a delivery on one thread never leaks into another's decoding.
    static thread_local std::optional<DeliveringLine> line;
    return line;
}

} // namespace mirovanti
