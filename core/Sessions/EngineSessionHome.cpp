#include "Sessions/EngineSessionHome.h"

namespace mirovanti {

Json SessionProvenance::toJson() const
{
    Json json = Json::object();
    putIfPresent(json, "profileID", profileID);
    putIfPresent(json, "profileName", profileName);
    putIfPresent(json, "home", home);
    putIfPresent(json, "hostID", hostID);
    return json;
}

SessionProvenance SessionProvenance::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return {.profileID = keyed.decodeIfPresent<QUuid>("profileID"),
            .profileName = keyed.decodeIfPresent<QString>("profileName"),
            .home = keyed.decodeIfPresent<QString>("home"),
            .hostID = keyed.decodeIfPresent<QString>("hostID")};
}

} // namespace mirovanti
