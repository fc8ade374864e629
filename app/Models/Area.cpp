/*
 * Converts a sidebar area to and from JSON, with name as the only field read without a fallback.
 */
#include "app/Models/Area.h"

namespace mirovanti {

Json Area::toJson() const
{
    return Json {{"id", id}, {"name", name}, {"symbol", symbol}, {"tint", tint}, {"isCollapsed", isCollapsed}};
}

Area Area::fromJson(const JsonDecoder& decoder)
{
    const auto d = decoder.keyed();
    Area area;
    // An area stored without an id keeps the fresh one from its initialiser.
    if (auto id = d.decodeIfPresent<QUuid>("id"))
        area.id = *id;
    area.name = d.decode<QString>("name");
    area.symbol = d.decode<QString>("symbol", area.symbol);
    area.tint = d.decodeTolerant("tint", TintColor::gray);
    area.isCollapsed = d.decode<bool>("isCollapsed", false);
    return area;
}

} // namespace mirovanti
