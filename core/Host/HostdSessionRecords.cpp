/*
 * Converts the bodies of the session routes between structs and JSON. Writers put required fields
 * in directly and pass optional ones through putIfPresent; readers mirror this with decode for
 * required keys and decodeIfPresent for the rest. Key names are plain strings repeated on both
 * sides, so a renamed or added field has to be changed in toJson and fromJson together.
 * HostdArchivedSession is read here but has no writer.
 */
#include "core/Host/HostdSessionRecords.h"

#include "core/Host/HostdWire.h"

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
    // The nested record is written by its own toJson, so its unset fields are left out as well.
    if (resume)
        out["resume"] = resume->toJson();
    putIfPresent(out, "isolated", isolated);
    putIfPresent(out, "prompt", prompt);
    putIfPresent(out, "from", from);
    putIfPresent(out, "cwd", cwd);
    return out;
}

HostdSessionCreateRequest HostdSessionCreateRequest::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    HostdSessionCreateRequest request;
    // The one required key of this body; all others may be missing and then stay unset.
    request.engine = keyed.decode<QString>("engine");
    request.id = keyed.decodeIfPresent<QUuid>("id");
    request.parent = keyed.decodeIfPresent<QUuid>("parent");
    request.kind = keyed.decodeIfPresent<QString>("kind");
    request.name = keyed.decodeIfPresent<QString>("name");
    request.model = keyed.decodeIfPresent<QString>("model");
    request.permission = keyed.decodeIfPresent<QString>("permission");
    request.profile = keyed.decodeIfPresent<QString>("profile");
    request.replyLanguage = keyed.decodeIfPresent<QString>("replyLanguage");
    request.designID = keyed.decodeIfPresent<QUuid>("designID");
    request.meeting = keyed.decodeIfPresent<bool>("meeting");
    request.profileConnectors = keyed.decodeIfPresent<bool>("profileConnectors");
    request.effort = keyed.decodeIfPresent<QString>("effort");
    request.resume = keyed.decodeIfPresent<HostdSessionResume>("resume");
    request.isolated = keyed.decodeIfPresent<bool>("isolated");
    request.prompt = keyed.decodeIfPresent<QString>("prompt");
    request.from = keyed.decodeIfPresent<QString>("from");
    // The text passes through HostdWire::hostPath before it is stored, as `home` does in
    // HostdArchivedSession. toJson writes the stored value with no step back.
    if (const auto cwd = keyed.decodeIfPresent<QString>("cwd"))
        request.cwd = HostdWire::hostPath(*cwd);
    return request;
}

Json HostdSessionResume::toJson() const
{
    Json out = {{"cliID", cliID}};
    putIfPresent(out, "sessionID", sessionID);
    putIfPresent(out, "profileConfirmed", profileConfirmed);
    return out;
}

HostdSessionResume HostdSessionResume::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    // Filled by position: the values must stay in the order in which the header declares the
    // fields.
    return {keyed.decode<QString>("cliID"), keyed.decodeIfPresent<QUuid>("sessionID"),
            keyed.decodeIfPresent<bool>("profileConfirmed")};
}

HostdArchivedSession HostdArchivedSession::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    HostdArchivedSession entry;
    entry.sessionID = keyed.decodeIfPresent<QUuid>("sessionID");
    entry.needsProfileChoice = keyed.decodeIfPresent<bool>("needsProfileChoice");
    // Read as a vector and then copied into the QStringList. A missing key leaves the optional
    // unset, while an empty array gives a list that is set but empty.
    if (const auto choices = keyed.decodeIfPresent<std::vector<QString>>("profileChoices"))
        entry.profileChoices = QStringList(choices->begin(), choices->end());
    entry.origin = keyed.decodeIfPresent<QString>("origin");
    entry.engine = keyed.decode<QString>("engine");
    entry.cliID = keyed.decode<QString>("cliID");
    entry.title = keyed.decodeIfPresent<QString>("title");
    entry.model = keyed.decodeIfPresent<QString>("model");
    // Read as a double, so the seconds may have a fraction.
    entry.modified = fromUnixSeconds(keyed.decode<double>("modified"));
    entry.profile = keyed.decodeIfPresent<QString>("profile");
    entry.home = HostdWire::hostPath(keyed.decode<QString>("home"));
    entry.isThread = keyed.decode<bool>("isThread");
    return entry;
}

Json HostdSayRequest::toJson() const
{
    Json out = {{"text", text}, {"attachments", Json(attachments)}, {"clientTurnID", clientTurnID}};
    // Makes sure that no attachments are written as [], whatever the conversion of an empty vector
    // gives.
    if (attachments.empty())
        out["attachments"] = Json::array();
    putIfPresent(out, "replyLanguage", replyLanguage);
    putIfPresent(out, "requiresFullAccess", requiresFullAccess);
    return out;
}

HostdSayRequest HostdSayRequest::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    // The {} default is what lets "attachments" be missing; "text" and "clientTurnID" have no
    // default and are required.
    return {keyed.decode<QString>("text"), keyed.decode<std::vector<HostdUploadRef>>("attachments", {}),
            keyed.decode<QUuid>("clientTurnID"), keyed.decodeIfPresent<QString>("replyLanguage"),
            keyed.decodeIfPresent<bool>("requiresFullAccess")};
}

Json HostdAnswerRequest::toJson() const
{
    // Starts as an object so that a request without answers is written as {}. A null would not
    // pass the object check in fromJson.
    Json map = Json::object();
    for (auto it = answers.cbegin(); it != answers.cend(); ++it)
        map[it.key().toStdString()] = it.value();
    return {{"questionID", questionID}, {"answers", map}};
}

HostdAnswerRequest HostdAnswerRequest::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    HostdAnswerRequest request {keyed.decode<QString>("questionID"), {}};
    const JsonDecoder map = keyed.at("answers");
    // Checked before the loop, which takes each question text from the entry's key, and only an
    // object has keys.
    if (!map.json().is_object())
        map.typeMismatch("Dictionary");
    // Each value is decoded as a string through a decoder made for that entry.
    for (auto it = map.json().begin(); it != map.json().end(); ++it)
        request.answers.insert(QString::fromStdString(it.key()), map.inner(it.value()).decode<QString>());
    return request;
}

HostdResolveRequest HostdResolveRequest::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return {keyed.decode<QUuid>("turn"), keyed.decode<bool>("retry", false)};
}

Json HostdIntegrateResponse::toJson() const
{
    Json out = {{"succeeded", succeeded}};
    putIfPresent(out, "message", message);
    return out;
}

HostdIntegrateResponse HostdIntegrateResponse::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return {keyed.decode<bool>("succeeded"), keyed.decodeIfPresent<QString>("message")};
}

} // namespace mirovanti
