/*
 * Carries transcript items into stored JSON and back: from() and item() translate between a live
 * item and the row, toJson() and fromJson() between the row and its JSON. The tool input travels
 * as serialised bytes rather than as a nested object, so item() has to parse it again. A new field
 * has to be added to all four functions, or it is lost on the way.
 */
#include "core/Harness/BrowserTranscriptRow.h"

namespace mirovanti {

BrowserTranscriptRow BrowserTranscriptRow::from(const HarnessItem& item)
{
    const HarnessItem::Fields& f = item.fields();
    std::optional<QByteArray> input;
    try {
        input = QByteArray::fromStdString(f.input.dump());
    } catch (const Json::exception&) {
        // Text that is not UTF-8 cannot be written as JSON: the row is kept without it.
    }
    return {.id = f.id, .kind = f.kind, .text = f.text, .foldsBeforeTool = f.foldsBeforeTool,
            .attachments = f.attachments, .name = f.name, .input = std::move(input), .summary = f.summary,
            .status = f.status, .result = f.result, .isError = f.isError, .parentID = f.parentID};
}

HarnessItem BrowserTranscriptRow::item() const
{
    Json object = Json::object();
    if (input) {
        // With exceptions turned off, malformed bytes parse to a discarded value, for which
        // is_object() is false. They therefore leave the empty object in place, just as a valid
        // array such as [1] does.
        Json parsed = Json::parse(input->constData(), input->constData() + input->size(), nullptr, false);
        if (parsed.is_object())
            object = std::move(parsed);
    }
    return HarnessItem({.id = id, .kind = kind, .text = text, .foldsBeforeTool = foldsBeforeTool,
                        .attachments = attachments, .name = name, .input = std::move(object), .summary = summary,
                        .status = status, .result = result, .isError = isError, .parentID = parentID});
}

Json BrowserTranscriptRow::toJson() const
{
    Json json = Json::object();
    json["id"] = id;
    // storedKind() and storedStatus() undo storedJson() in fromJson(), so the two directions must
    // change together.
    json["kind"] = HarnessItem::storedJson(kind);
    json["text"] = text;
    json["foldsBeforeTool"] = foldsBeforeTool;
    json["attachments"] = attachments;
    json["name"] = name;
    putIfPresent(json, "input", input);
    json["summary"] = summary;
    json["status"] = HarnessItem::storedJson(status);
    json["result"] = result;
    json["isError"] = isError;
    putIfPresent(json, "parentID", parentID);
    return json;
}

BrowserTranscriptRow BrowserTranscriptRow::fromJson(const JsonDecoder& decoder)
{
    // Only "input" and "parentID" may be absent; they are the two keys toJson() writes through
    // putIfPresent.
    const KeyedDecoder keyed = decoder.keyed();
    return {.id = keyed.decode<QString>("id"),
            .kind = HarnessItem::storedKind(keyed.at("kind")),
            .text = keyed.decode<QString>("text"),
            .foldsBeforeTool = keyed.decode<bool>("foldsBeforeTool"),
            .attachments = keyed.decode<std::vector<HarnessMessageAttachment>>("attachments"),
            .name = keyed.decode<QString>("name"),
            .input = keyed.decodeIfPresent<QByteArray>("input"),
            .summary = keyed.decode<QString>("summary"),
            .status = HarnessItem::storedStatus(keyed.at("status")),
            .result = keyed.decode<QString>("result"),
            .isError = keyed.decode<bool>("isError"),
            .parentID = keyed.decodeIfPresent<QString>("parentID")};
}

} // namespace mirovanti
