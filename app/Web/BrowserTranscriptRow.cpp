/*
 * Converts a transcript row to JSON and back, with both directions using the same keys. Most
 * fields are required on reading, and a failed decode throws, so no partly filled row is returned.
 * The tool input and the parent id are the exceptions: either may be absent.
 */
#include "Web/BrowserTranscriptRow.h"

namespace mirovanti::BrowserTranscriptRow {

Json toJson(const HarnessItem& row)
{
    Json out = {{"id", row.id()},
                {"kind", HarnessItem::storedJson(row.kind())},
                {"text", row.text()},
                {"foldsBeforeTool", row.foldsBeforeTool()},
                {"attachments", row.attachments()},
                {"name", row.name()},
                {"summary", row.summary()},
                {"status", HarnessItem::storedJson(row.status())},
                {"result", row.result()},
                {"isError", row.isError()}};
    // An input that cannot be serialised is left out; the row is kept.
    try {
        // dump throws on text that is not valid UTF-8. Otherwise the JSON text is wrapped as
        // Base64: an empty object, "{}", is stored as "e30=".
        out["input"] = QByteArray::fromStdString(row.input().dump()).toBase64().toStdString();
    } catch (const Json::exception&) {
    }
    putIfPresent(out, "parentID", row.parentID());
    return out;
}

HarnessItem fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    HarnessItem::Fields fields;
    fields.id = keyed.decode<QString>("id");
    fields.kind = HarnessItem::storedKind(keyed.at("kind"));
    fields.text = keyed.decode<QString>("text");
    fields.foldsBeforeTool = keyed.decode<bool>("foldsBeforeTool");
    fields.attachments = keyed.decode<std::vector<HarnessMessageAttachment>>("attachments");
    fields.name = keyed.decode<QString>("name");
    // An absent input, text that does not parse and JSON that is not an object leave the field at
    // its default, and the row still loads. The Base64 value is decoded outside the inner try, so
    // a DecodeError from that step rejects the row.
    if (const auto input = keyed.decodeIfPresent<QByteArray>("input")) {
        try {
            if (Json parsed = parseJson(*input); parsed.is_object())
                fields.input = std::move(parsed);
        } catch (const DecodeError&) {
        }
    }
    fields.summary = keyed.decode<QString>("summary");
    fields.status = HarnessItem::storedStatus(keyed.at("status"));
    fields.result = keyed.decode<QString>("result");
    fields.isError = keyed.decode<bool>("isError");
    fields.parentID = keyed.decodeIfPresent<QString>("parentID");
    return HarnessItem(std::move(fields));
}

} // namespace mirovanti::BrowserTranscriptRow
