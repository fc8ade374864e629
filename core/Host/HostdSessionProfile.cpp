#include "core/Host/HostdSessionProfile.h"

namespace mirovanti {

Json HostdSessionProfileRequest::toJson() const
{
    Json json = Json::object();
    putIfPresent(json, "profile", profile);
    putIfPresent(json, "stop", stop);
    return json;
}

HostdSessionProfileSwitch HostdSessionProfileSwitch::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return { keyed.decode<QString>("mode"), keyed.decodeIfPresent<QString>("profile"),
        keyed.decodeIfPresent<QString>("reason") };
}

} // namespace mirovanti
