/*
 * Converts the account-move request and its reply to and from JSON; the decoders fill the structs
 * by position, so their value order must follow the field order in the header.
 */
#include "core/Host/HostdSessionProfile.h"

namespace mirovanti {

Json HostdSessionProfileRequest::toJson() const
{
    Json json = Json::object();
    putIfPresent(json, "profile", profile);
    putIfPresent(json, "stop", stop);
    return json;
}

HostdSessionProfileRequest HostdSessionProfileRequest::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return {keyed.decodeIfPresent<QString>("profile"), keyed.decodeIfPresent<bool>("stop")};
}

Json HostdSessionProfileSwitch::toJson() const
{
    // Both branches are wrapped in Json because a conditional expression needs one common type.
    Json json = {{"mode", mode}, {"profile", profile ? Json(*profile) : Json(nullptr)}};
    putIfPresent(json, "reason", reason);
    return json;
}

HostdSessionProfileSwitch HostdSessionProfileSwitch::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return { keyed.decode<QString>("mode"), keyed.decodeIfPresent<QString>("profile"),
        keyed.decodeIfPresent<QString>("reason") };
}

} // namespace mirovanti
