/*
 * Converts project records and registrations to and from JSON, and picks the listed projects to
 * mirror. Paths read from JSON pass through HostdWire::hostPath, and mirroredProjects applies it
 * again, because its records need not come from fromJson.
 */
#include "core/Host/HostdProjectRecord.h"

#include "core/Host/HostdWire.h"
#include "core/Host/RemoteProjectDiscovery.h"

#include <QSet>
#include <algorithm>

namespace mirovanti {

Json HostdProjectRecord::toJson() const
{
    Json json = {{"id", id}, {"name", name}, {"path", path}, {"sessions", sessions}};
    putIfPresent(json, "origin", origin);
    return json;
}

HostdProjectRecord HostdProjectRecord::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return {keyed.decode<QUuid>("id"), keyed.decode<QString>("name"), HostdWire::hostPath(keyed.decode<QString>("path")),
            keyed.decode<qint64>("sessions"), keyed.decodeIfPresent<QString>("origin")};
}

Json HostdProjectRegisterRequest::toJson() const
{
    Json json = {{"path", path}, {"name", name}};
    putIfPresent(json, "origin", origin);
    return json;
}

HostdProjectRegisterRequest HostdProjectRegisterRequest::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return {HostdWire::hostPath(keyed.decode<QString>("path")), keyed.decode<QString>("name"),
            keyed.decodeIfPresent<QString>("origin")};
}

std::vector<HostdProjectRecord> mirroredProjects(
    const std::vector<HostdProjectRecord>& records, const QString& projectsRoot,
    const std::function<std::optional<HostFileKind>(const QString& path)>& kind)
{
    const auto isPhone = [](const HostdProjectRecord& record) { return record.origin == QStringLiteral("phone"); };
    std::vector<HostdProjectRecord> ordered = records;
    // Stable, so each group keeps its listed order. The first accepted record of a folder wins,
    // which gives a "phone" record precedence over others for the same path.
    std::stable_partition(ordered.begin(), ordered.end(), isPhone);
    QSet<QString> seen;
    std::vector<HostdProjectRecord> out;
    for (HostdProjectRecord record : ordered) {
        if (!RemoteProjectDiscovery::eligible(record, projectsRoot))
            continue;
        const QString path = HostdWire::hostPath(record.path);
        if (seen.contains(path))
            continue;
        // Nothing at the path gives an empty optional, which differs from Directory and so drops
        // the record too.
        if (kind(path) != HostFileKind::Directory)
            continue;
        if (!record.origin && kind(path + QStringLiteral("/design.json")) == HostFileKind::File)
            continue;
        // Marked after all checks: a record without origin turned down for its design.json does
        // not block a later "project" record of the same folder.
        seen.insert(path);
        record.path = path;
        out.push_back(std::move(record));
    }
    return out;
}

} // namespace mirovanti
