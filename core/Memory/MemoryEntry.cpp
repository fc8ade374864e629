/*
 * Converts the verifier's mark to and from a JSON object with the keys "at", "changed" and
 * "missing", which both directions must spell alike.
 */
#include "core/Memory/MemoryEntry.h"

#include "core/Foundation/Json.h"

namespace mirovanti {

Json MemoryReview::toJson() const
{
    const auto array = [](const QStringList& texts) {
        // Starting from an array writes an empty list as [], where a default Json would be null.
        Json json = Json::array();
        for (const QString& text : texts)
            json.push_back(text);
        return json;
    };
    Json json = Json::object();
    json["at"] = at;
    json["changed"] = array(changed);
    json["missing"] = array(missing);
    return json;
}

MemoryReview MemoryReview::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    const auto list = [&](const char* key) {
        const auto texts = keyed.decode<std::vector<QString>>(key);
        return QStringList(texts.begin(), texts.end());
    };
    return {keyed.decode<QString>("at"), list("changed"), list("missing")};
}

} // namespace mirovanti
