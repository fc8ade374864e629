#include "Host/HostdSessionRecords.h"

namespace mirovanti {

Json HostdSessionCreateRequest::toJson() const
{
    Json out = {{"engine", engine}};
    putIfPresent(out, "id", id);
    putIfPresent(out, "parent", parent);
    putIfPresent(out, "kind", kind);
    putIfPresent(out, "name", name);
    putIfPresent(out, "model", model);
    putIfPresent(out, "permission", permission);
    putIfPresent(out, "profile", profile);
    putIfPresent(out, "replyLanguage", replyLanguage);
    putIfPresent(out, "designID", designID);
    putIfPresent(out, "meeting", meeting);
    putIfPresent(out, "profileConnectors", profileConnectors);
    putIfPresent(out, "effort", effort);
    return out;
}

Json HostdSayRequest::toJson() const
{
    Json uploads = Json::array();
    for (const QString& upload : attachments)
        uploads.push_back({{"upload", upload}});
    Json out = {{"text", text}, {"attachments", uploads}, {"clientTurnID", clientTurnID}};
    putIfPresent(out, "replyLanguage", replyLanguage);
    putIfPresent(out, "requiresFullAccess", requiresFullAccess);
    return out;
}

} // namespace mirovanti
