// The records of Claude's control protocol and of the local events the broker
// writes into a session's stream.

#include "core/Harness/CLIEvents/CLIEvent.h"
#include "core/Harness/CLIEvents/CLIEventCoding.h"

namespace mirovanti {

using namespace cli_coding;

// Only subtype is required, because the tool fields matter to some requests and not to others.
// Input is fetched with objectIfPresent and kept as JSON, since its keys depend on the tool.
CLIEvent::ControlEvent::Request CLIEvent::ControlEvent::Request::fromJson(const JsonDecoder& d)
{
    const auto k = d.keyed();
    return {
        .subtype = k.decode<QString>("subtype"),
        .decision_reason = k.decodeIfPresent<QString>("decision_reason"),
        .tool_name = k.decodeIfPresent<QString>("tool_name"),
        .input = objectIfPresent(k, "input"),
        .tool_use_id = k.decodeIfPresent<QString>("tool_use_id"),
    };
}

Json CLIEvent::ControlEvent::Request::toJson() const
{
    Json o = {{"subtype", subtype}};
    putIfPresent(o, "decision_reason", decision_reason);
    putIfPresent(o, "tool_name", tool_name);
    putIfPresent(o, "input", input);
    putIfPresent(o, "tool_use_id", tool_use_id);
    return o;
}

// A response must carry the request_id it answers, as without it the reply could not be matched to
// a request. Error and response are both optional and nothing here makes them exclude each other.
CLIEvent::ControlEvent::Response CLIEvent::ControlEvent::Response::fromJson(const JsonDecoder& d)
{
    const auto k = d.keyed();
    return {
        .subtype = k.decode<QString>("subtype"),
        .request_id = k.decode<QString>("request_id"),
        .error = k.decodeIfPresent<QString>("error"),
        .response = objectIfPresent(k, "response"),
    };
}

Json CLIEvent::ControlEvent::Response::toJson() const
{
    Json o = {{"subtype", subtype}, {"request_id", request_id}};
    putIfPresent(o, "error", error);
    putIfPresent(o, "response", response);
    return o;
}

// One record covers both directions, so request and response are each optional and an event with
// neither still decodes. The request_id at this level is separate from the one inside Response:
// for {"type": "x", "response": {"subtype": "y", "request_id": "7"}} the outer one is empty and
// response.request_id is "7".
CLIEvent::ControlEvent CLIEvent::ControlEvent::fromJson(const JsonDecoder& d)
{
    const auto k = d.keyed();
    return {
        .type = k.decode<QString>("type"),
        .request_id = k.decodeIfPresent<QString>("request_id"),
        .request = k.decodeIfPresent<Request>("request"),
        .response = k.decodeIfPresent<Response>("response"),
    };
}

Json CLIEvent::ControlEvent::toJson() const
{
    Json o = {{"type", type}};
    putIfPresent(o, "request_id", request_id);
    putIfPresent(o, "request", request);
    putIfPresent(o, "response", response);
    return o;
}

// Type alone is required. Which of the other fields belong to which type is not checked here, so a
// reader must test each before use.
CLIEvent::LocalEvent CLIEvent::LocalEvent::fromJson(const JsonDecoder& d)
{
    const auto k = d.keyed();
    return {
        .type = k.decode<QString>("type"),
        .text = k.decodeIfPresent<QString>("text"),
        .message = k.decodeIfPresent<QString>("message"),
        .request_id = k.decodeIfPresent<QString>("request_id"),
        .operation = k.decodeIfPresent<QString>("operation"),
    };
}

Json CLIEvent::LocalEvent::toJson() const
{
    Json o = {{"type", type}};
    putIfPresent(o, "text", text);
    putIfPresent(o, "message", message);
    putIfPresent(o, "request_id", request_id);
    putIfPresent(o, "operation", operation);
    return o;
}

} // namespace mirovanti
