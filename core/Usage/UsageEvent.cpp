/*
 * Converts a usage event to a JSON object and back, field by field. Both functions spell out the
 * same keys, each the name of its field, so a field that is added or renamed has to be changed in
 * both.
 */
#include "core/Usage/UsageEvent.h"

#include "core/Foundation/Json.h"

namespace mirovanti {

Json UsageEvent::toJson() const
{
    // The two lifetime counts are written beside cacheWrite although they are parts of it; a
    // reader must not add them up.
    return Json { { "id", id }, { "provider", provider }, { "session", session }, { "project", project },
        { "model", model }, { "role", role }, { "timestamp", timestamp }, { "input", input }, { "output", output },
        { "cacheRead", cacheRead }, { "cacheWrite", cacheWrite }, { "cache5m", cache5m }, { "cache1h", cache1h },
        { "writesKnown", writesKnown } };
}

UsageEvent UsageEvent::fromJson(const JsonDecoder& d)
{
    const KeyedDecoder k = d.keyed();
    // Starts from the defaults, and every field is then overwritten.
    UsageEvent event;
    event.id = k.decode<QString>("id");
    event.provider = k.decode<QString>("provider");
    event.session = k.decode<QString>("session");
    event.project = k.decode<QString>("project");
    event.model = k.decode<QString>("model");
    event.role = k.decode<QString>("role");
    event.timestamp = k.decode<qint64>("timestamp");
    event.input = k.decode<qint64>("input");
    event.output = k.decode<qint64>("output");
    event.cacheRead = k.decode<qint64>("cacheRead");
    event.cacheWrite = k.decode<qint64>("cacheWrite");
    event.cache5m = k.decode<qint64>("cache5m");
    event.cache1h = k.decode<qint64>("cache1h");
    event.writesKnown = k.decode<bool>("writesKnown");
    return event;
}

} // namespace mirovanti
