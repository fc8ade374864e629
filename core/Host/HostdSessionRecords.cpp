#include "core/Host/HostdSessionRecords.h"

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
    if (resume)
        out["resume"] = resume->toJson();
    return out;
}

Json HostdSessionResume::toJson() const
{
    Json out = {{"cliID", cliID}};
    putIfPresent(out, "sessionID", sessionID);
    putIfPresent(out, "profileConfirmed", profileConfirmed);
    return out;
}

HostdArchivedSession HostdArchivedSession::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    HostdArchivedSession entry;
    entry.sessionID = keyed.decodeIfPresent<QUuid>("sessionID");
    entry.needsProfileChoice = keyed.decodeIfPresent<bool>("needsProfileChoice");
    if (const auto choices = keyed.decodeIfPresent<std::vector<QString>>("profileChoices"))
        entry.profileChoices = QStringList(choices->begin(), choices->end());
    entry.origin = keyed.decodeIfPresent<QString>("origin");
    entry.engine = keyed.decode<QString>("engine");
    entry.cliID = keyed.decode<QString>("cliID");
    entry.title = keyed.decodeIfPresent<QString>("title");
    entry.model = keyed.decodeIfPresent<QString>("model");
    entry.modified = fromUnixSeconds(keyed.decode<double>("modified"));
    entry.profile = keyed.decodeIfPresent<QString>("profile");
    entry.home = keyed.decode<QString>("home");
    entry.isThread = keyed.decode<bool>("isThread");
    return entry;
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
