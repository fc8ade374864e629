#include "app/Models/BrowserTab.h"

namespace mirovanti {

Json BrowserTab::toJson() const
{
    Json json {{"id", id}, {"address", address}, {"isPrivate", isPrivate}};
    putIfPresent(json, "profileID", profileID);
    return json;
}

BrowserTab BrowserTab::fromJson(const JsonDecoder& decoder)
{
    const auto d = decoder.keyed();
    BrowserTab tab;
    if (auto id = d.decodeIfPresent<QUuid>("id"))
        tab.id = *id;
    tab.address = d.decode<QString>("address");
    tab.profileID = d.decodeIfPresent<QUuid>("profileID");
    tab.isPrivate = d.decode<bool>("isPrivate", false);
    return tab;
}

} // namespace mirovanti
