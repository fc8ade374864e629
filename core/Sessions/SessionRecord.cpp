/*
 * Converts a session record to and from its JSON form, and tells what name it goes by and whether
 * it was ever used. toJson() and fromJson() mirror each other key by key, so a member added to one
 * must be added to the other under the same spelling. What is optional in the struct may be absent
 * from the JSON, while the rest must be there for decoding to succeed.
 */
#include "core/Sessions/SessionRecord.h"

namespace mirovanti {

QString SessionRecord::identity() const
{
    // The result changes once a record gains a cliID: with id "r1" alone it ends in ":r1", with
    // cliID "c9" as well it ends in ":c9".
    return toString(engine) + QLatin1Char(':') + cliID.value_or(id);
}

bool SessionRecord::hasRun() const
{
    // Tests that cliID is present, not that it has text, so an empty string still counts.
    return cliID || turns > 0;
}

Json SessionRecord::toJson() const
{
    Json json = Json::object();
    json["id"] = id;
    json["engine"] = engine;
    putIfPresent(json, "cliID", cliID);
    putIfPresent(json, "title", title);
    putIfPresent(json, "preview", preview);
    putIfPresent(json, "model", model);
    putIfPresent(json, "account", account);
    json["origin"] = origin;
    putIfPresent(json, "parentID", parentID);
    putIfPresent(json, "kind", kind);
    // Both dates go through referenceSeconds(), so the QDateTime decoding in fromJson() has to
    // read the same scale.
    json["created"] = referenceSeconds(created);
    json["lastActivity"] = referenceSeconds(lastActivity);
    json["turns"] = turns;
    json["isClosed"] = isClosed;
    putIfPresent(json, "transcriptPath", transcriptPath);
    json["hasCopy"] = hasCopy;
    putIfPresent(json, "provenance", provenance);
    putIfPresent(json, "hostdSessionID", hostdSessionID);
    putIfPresent(json, "needsProfileChoice", needsProfileChoice);
    // An empty list is written as [] and so stays distinct from an absent one when read back.
    if (profileChoices) {
        Json choices = Json::array();
        for (const QString& choice : *profileChoices)
            choices.push_back(choice);
        json["profileChoices"] = std::move(choices);
    }
    putIfPresent(json, "titleRenamed", titleRenamed);
    putIfPresent(json, "compaction", compaction);
    putIfPresent(json, "archivedRows", archivedRows);
    putIfPresent(json, "archivedIDs", archivedIDs);
    putIfPresent(json, "meeting", meeting);
    return json;
}

SessionRecord SessionRecord::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    std::optional<QStringList> choices;
    if (const auto list = keyed.decodeIfPresent<std::vector<QString>>("profileChoices"))
        choices = QStringList(list->begin(), list->end());
    // Designated initializers must follow the order in which the struct declares its members. A
    // new member decoded as required would make records written before it fail to load, so it
    // should be an optional.
    return {.id = keyed.decode<QString>("id"),
            .engine = keyed.decode<HarnessProvider>("engine"),
            .cliID = keyed.decodeIfPresent<QString>("cliID"),
            .title = keyed.decodeIfPresent<QString>("title"),
            .preview = keyed.decodeIfPresent<QString>("preview"),
            .model = keyed.decodeIfPresent<QString>("model"),
            .account = keyed.decodeIfPresent<QString>("account"),
            .origin = keyed.decode<Origin>("origin"),
            .parentID = keyed.decodeIfPresent<QString>("parentID"),
            .kind = keyed.decodeIfPresent<QString>("kind"),
            .created = keyed.decode<QDateTime>("created"),
            .lastActivity = keyed.decode<QDateTime>("lastActivity"),
            .turns = keyed.decode<qint64>("turns"),
            .isClosed = keyed.decode<bool>("isClosed"),
            .transcriptPath = keyed.decodeIfPresent<QString>("transcriptPath"),
            .hasCopy = keyed.decode<bool>("hasCopy"),
            .provenance = keyed.decodeIfPresent<SessionProvenance>("provenance"),
            .hostdSessionID = keyed.decodeIfPresent<QUuid>("hostdSessionID"),
            .needsProfileChoice = keyed.decodeIfPresent<bool>("needsProfileChoice"),
            .profileChoices = std::move(choices),
            .titleRenamed = keyed.decodeIfPresent<bool>("titleRenamed"),
            .compaction = keyed.decodeIfPresent<TranscriptCompaction>("compaction"),
            .archivedRows = keyed.decodeIfPresent<qint64>("archivedRows"),
            .archivedIDs = keyed.decodeIfPresent<RowIDFloor>("archivedIDs"),
            .meeting = keyed.decodeIfPresent<bool>("meeting")};
}

} // namespace mirovanti
