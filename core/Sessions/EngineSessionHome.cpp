/*
 * Converts engine homes and session provenance to JSON and back, using the same keys in both
 * directions. Optional members are left out of the output when absent.
 */
#include "core/Sessions/EngineSessionHome.h"

namespace mirovanti {

Json EngineSessionHome::toJson() const
{
    Json out = {{"provider", provider}, {"path", path}};
    putIfPresent(out, "profileID", profileID);
    putIfPresent(out, "profileName", profileName);
    return out;
}

EngineSessionHome EngineSessionHome::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return {keyed.decode<HarnessProvider>("provider"), keyed.decode<QString>("path"),
            keyed.decodeIfPresent<QUuid>("profileID"), keyed.decodeIfPresent<QString>("profileName")};
}

Json SessionProvenance::toJson() const
{
    // Starts as an object, so a provenance with no members is still written as {}.
    Json out = Json::object();
    putIfPresent(out, "profileID", profileID);
    putIfPresent(out, "profileName", profileName);
    putIfPresent(out, "home", home);
    putIfPresent(out, "hostID", hostID);
    return out;
}

SessionProvenance SessionProvenance::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    // Filled by position, so this must follow the declaration order; the last three share one
    // type, and swapping two of them would still compile.
    return {keyed.decodeIfPresent<QUuid>("profileID"), keyed.decodeIfPresent<QString>("profileName"),
            keyed.decodeIfPresent<QString>("home"), keyed.decodeIfPresent<QString>("hostID")};
}

} // namespace mirovanti
