/*
 * Reads, writes and merges a project's roster, and looks up single roles and profiles in it. The
 * maps keep their texts as read; role() and profile() check them at each lookup, so an entry that
 * does not fit reads as none there but still survives merging and writing. Merging builds a new
 * roster and leaves both inputs unchanged.
 */
#include "core/Host/HostdProjectRoles.h"

#include <QSet>

namespace mirovanti {

namespace {

template <typename V>
Json mapJson(const QMap<QString, V>& map)
{
    Json json = Json::object();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        json[it.key().toStdString()] = it.value();
    return json;
}

// One value of the wrong type fails the whole map; no partial map is returned.
template <typename V>
QMap<QString, V> decodeMap(const JsonDecoder& decoder)
{
    if (!decoder.json().is_object())
        decoder.typeMismatch("Dictionary");
    QMap<QString, V> out;
    for (auto it = decoder.json().begin(); it != decoder.json().end(); ++it)
        out.insert(QString::fromStdString(it.key()), decoder.inner(it.value()).template decode<V>());
    return out;
}

// Unlike lenientMap, lets the DecodeError of a broken map through, so a bad "updatedAt" fails the
// whole roster while a bad "roles" does not.
template <typename V>
std::optional<QMap<QString, V>> optionalMap(const KeyedDecoder& keyed, const char* key)
{
    if (!keyed.hasValue(key))
        return std::nullopt;
    return decodeMap<V>(keyed.at(key));
}

// A map of texts, or empty for anything else.
QMap<QString, QString> lenientMap(const KeyedDecoder& keyed, const char* key)
{
    if (!keyed.hasValue(key))
        return {};
    try {
        return decodeMap<QString>(keyed.at(key));
    } catch (const DecodeError&) {
        return {};
    }
}

} // namespace

std::optional<ThreadRole> HostdProjectRoles::role(ThreadKind kind) const
{
    const auto value = roles.constFind(toString(kind));
    if (value == roles.cend() || !value->contains(QLatin1Char('/')))
        return std::nullopt;
    // A text of slashes alone passes the test above but leaves no parts here. The first part must
    // name a known provider; parse then gets the unsplit text.
    const QStringList parts = value->split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty() || !enumFromString<HarnessProvider>(parts.front()))
        return std::nullopt;
    return ThreadRole::parse(*value);
}

std::optional<QString> HostdProjectRoles::profile(HarnessProvider engine) const
{
    const auto value = profiles.constFind(toString(engine));
    if (value == profiles.cend())
        return std::nullopt;
    // White space other than line breaks.
    qsizetype start = 0;
    qsizetype end = value->size();
    // Line breaks stop the trimming and stay in the name: " work \n" gives "work \n".
    const auto blank = [](QChar c) { return c.isSpace() && c != QLatin1Char('\n') && c != QLatin1Char('\r'); };
    while (start < end && blank(value->at(start)))
        ++start;
    while (end > start && blank(value->at(end - 1)))
        --end;
    if (start == end)
        return std::nullopt;
    return value->mid(start, end - start);
}

HostdProjectRoles HostdProjectRoles::merging(const HostdProjectRoles& other) const
{
    // Starting from the other roster means that its profiles and profileConnectors are taken as
    // they are, and that roles known to it alone need no visit below.
    HostdProjectRoles result = other;
    if (!result.catalog)
        result.catalog = catalog;
    QMap<QString, double> stamps = other.updatedAt.value_or(QMap<QString, double>());
    // Stamped keys join the role keys because a stamp without a role records a removal, which has
    // to reach the result as well.
    QSet<QString> keys(roles.keyBegin(), roles.keyEnd());
    if (updatedAt)
        for (auto it = updatedAt->keyBegin(); it != updatedAt->keyEnd(); ++it)
            keys.insert(*it);
    for (const QString& key : keys) {
        const double mine = updatedAt ? updatedAt->value(key, 0) : 0;
        const std::optional<double> theirs = other.updatedAt && other.updatedAt->contains(key)
            ? std::optional(other.updatedAt->value(key))
            : std::nullopt;
        // A missing stamp of this roster counts as 0 and cannot override anything. With mine at
        // 100, theirs at 100 or none lets this roster win, while 120 keeps the other's entry.
        if (!(mine > 0 && (!theirs || *theirs <= mine)))
            continue;
        if (roles.contains(key))
            result.roles.insert(key, roles.value(key));
        else
            result.roles.remove(key);
        // The winning stamp travels with its entry, so that a later merge compares against the
        // time of this change.
        stamps.insert(key, mine);
    }
    result.updatedAt = stamps.isEmpty() ? std::nullopt : std::optional(stamps);
    // The flag, its stamp and beforeAgyOnly move as one group, so the result does not pair one
    // roster's flag with the other's earlier roles.
    if (agyOnlyUpdatedAt && *agyOnlyUpdatedAt > 0
        && (!other.agyOnlyUpdatedAt || *other.agyOnlyUpdatedAt <= *agyOnlyUpdatedAt)) {
        result.agyOnly = agyOnly;
        result.agyOnlyUpdatedAt = agyOnlyUpdatedAt;
        result.beforeAgyOnly = beforeAgyOnly;
    }
    return result;
}

Json HostdProjectRoles::toJson() const
{
    Json json = {{"roles", mapJson(roles)}, {"profiles", mapJson(profiles)}};
    putIfPresent(json, "catalog", catalog);
    if (updatedAt)
        json["updatedAt"] = mapJson(*updatedAt);
    putIfPresent(json, "agyOnly", agyOnly);
    putIfPresent(json, "agyOnlyUpdatedAt", agyOnlyUpdatedAt);
    if (beforeAgyOnly)
        json["beforeAgyOnly"] = mapJson(*beforeAgyOnly);
    putIfPresent(json, "profileConnectors", profileConnectors);
    return json;
}

HostdProjectRoles HostdProjectRoles::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    HostdProjectRoles roster;
    roster.catalog = keyed.decodeIfPresent<HostdBrainCatalog>("catalog");
    roster.updatedAt = optionalMap<double>(keyed, "updatedAt");
    roster.agyOnly = keyed.decodeIfPresent<bool>("agyOnly");
    roster.agyOnlyUpdatedAt = keyed.decodeIfPresent<double>("agyOnlyUpdatedAt");
    roster.beforeAgyOnly = optionalMap<QString>(keyed, "beforeAgyOnly");
    roster.profileConnectors = keyed.decodeIfPresent<bool>("profileConnectors");
    roster.roles = lenientMap(keyed, "roles");
    roster.profiles = lenientMap(keyed, "profiles");
    return roster;
}

} // namespace mirovanti
