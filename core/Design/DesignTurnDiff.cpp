#include "core/Design/DesignTurnDiff.h"

#include <QHash>
#include <algorithm>

namespace mirovanti {

Json DesignTurnDiff::Entry::toJson() const
{
    return Json {{"path", path}, {"before", before}, {"after", after}, {"attribution", attribution}};
}

DesignTurnDiff::Entry DesignTurnDiff::Entry::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return Entry {keyed.decode<QString>("path"), keyed.decode<Status>("before"), keyed.decode<Status>("after"),
                  keyed.decode<Attribution>("attribution", Attribution::unverified)};
}

DesignTurnDiff::DesignTurnDiff(std::vector<Entry> entries)
    : outside(std::move(entries))
{
    std::stable_sort(outside.begin(), outside.end(), [](const Entry& a, const Entry& b) { return a.path < b.path; });
    for (const Entry& entry : outside) {
        if (entry.before != Status::clean)
            continue;
        (entry.attribution == Attribution::agent ? revertable : uncertain).push_back(entry);
    }
}

std::vector<DesignTurnDiff::Entry> DesignTurnDiff::notReverted() const
{
    std::vector<Entry> entries;
    std::copy_if(outside.begin(), outside.end(), std::back_inserter(entries),
                 [](const Entry& entry) { return entry.before != Status::clean; });
    return entries;
}

DesignTurnDiff DesignTurnDiff::merged(const DesignTurnDiff& later) const
{
    QHash<QString, Entry> table;
    for (const Entry& entry : outside)
        table.insert(entry.path, entry);
    for (const Entry& next : later.outside) {
        const auto found = table.find(next.path);
        if (found == table.end()) {
            table.insert(next.path, next);
            continue;
        }
        const Entry& earlier = *found;
        const bool created = earlier.after == Status::untracked || earlier.after == Status::added;
        if (earlier.before == Status::clean && created && next.after == Status::deleted) {
            table.erase(found);
            continue;
        }
        const bool agent = earlier.attribution == Attribution::agent || next.attribution == Attribution::agent;
        *found = Entry {next.path, earlier.before, next.after, agent ? Attribution::agent : Attribution::unverified};
    }
    std::vector<Entry> entries;
    for (const Entry& entry : std::as_const(table))
        if (entry.before != Status::clean || entry.after != Status::clean)
            entries.push_back(entry);
    return DesignTurnDiff(std::move(entries));
}

Json DesignTurnDiff::toJson() const
{
    return Json {{"outside", outside}, {"revertable", revertable}, {"uncertain", uncertain}};
}

DesignTurnDiff DesignTurnDiff::fromJson(const JsonDecoder& decoder)
{
    return DesignTurnDiff(decoder.keyed().decode<std::vector<Entry>>("outside"));
}

std::optional<DesignTurnDiff> DesignTurnDiff::fromJsonObject(const std::optional<Json>& value)
{
    if (!value || !value->is_object())
        return std::nullopt;
    try {
        return JsonDecoder(*value).decode<DesignTurnDiff>();
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

Json DesignTurnDiff::jsonObject() const
{
    return toJson();
}

Json HostdDesignRevertRequest::toJson() const
{
    Json json {{"action", action}};
    if (paths)
        json["paths"] = Json(std::vector<QString>(paths->begin(), paths->end()));
    return json;
}

HostdDesignRevertRequest HostdDesignRevertRequest::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    HostdDesignRevertRequest request {keyed.decode<QString>("action"), std::nullopt};
    if (const auto paths = keyed.decodeIfPresent<std::vector<QString>>("paths"))
        request.paths = QStringList(paths->begin(), paths->end());
    return request;
}

} // namespace mirovanti
