/*
 * Merges a host's copy of a project's thread roles into the local defaults, entry by entry, with
 * the later change winning. markChanged() stamps a local edit, and accept() compares those stamps
 * with the host's, stores what it took and signals the settings. The stamps live in one map per
 * project, which also holds the agy-only mode under its own key.
 */
#include "app/Models/RemoteRoster.h"

#include "app/Models/AppSettings.h"
#include "core/Foundation/Defaults.h"
#include "core/Foundation/Json.h"
#include "core/Host/HostdProjectRoles.h"

#include <QDateTime>
#include <QVariantMap>
#include <algorithm>

namespace mirovanti::RemoteRoster {

namespace {

QString stampsKey(const QUuid& projectID)
{
    return QStringLiteral("remoteRoster.updatedAt.") + uuidText(projectID);
}

void storeStamps(const QMap<QString, double>& stamps, const QUuid& projectID, Defaults& defaults)
{
    QVariantMap stored;
    for (auto stamp = stamps.begin(); stamp != stamps.end(); ++stamp)
        stored.insert(stamp.key(), stamp.value());
    defaults.setValue(stampsKey(projectID), stored);
}

} // namespace

QMap<QString, double> stamps(const QUuid& projectID, const Defaults& defaults)
{
    const QVariant stored = defaults.value(stampsKey(projectID));
    if (stored.typeId() != QMetaType::QVariantMap)
        return {};
    QMap<QString, double> out;
    const QVariantMap map = stored.toMap();
    for (auto stamp = map.begin(); stamp != map.end(); ++stamp) {
        const int type = stamp.value().typeId();
        // One entry of another type discards the whole map, and accept() then treats each local
        // stamp as 0, so a host entry with a positive stamp wins.
        if (type != QMetaType::Double && type != QMetaType::LongLong && type != QMetaType::Int)
            return {};
        out.insert(stamp.key(), stamp.value().toDouble());
    }
    return out;
}

void markChanged(const QString& role, const QUuid& projectID, Defaults& defaults)
{
    QMap<QString, double> known = stamps(projectID, defaults);
    double latest = 0;
    for (const double stamp : std::as_const(known))
        latest = std::max(latest, stamp);
    // Keeps stamps rising even when the clock was set back: with a latest stamp of 1000.5 and a
    // clock at 1000.2, the role gets 1000.500001.
    const double next = latest + 0.000001;
    const double now = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    known.insert(role, std::max(now, next));
    storeStamps(known, projectID, defaults);
}

void accept(const HostdProjectRoles& host, const QUuid& projectID, Defaults& defaults)
{
    const QString id = uuidText(projectID);
    QMap<QString, double> local = stamps(projectID, defaults);
    // The role of every kind as it applies now, the project's own or the app-wide one.
    const QVariantMap own = AppSettings::projectThreadRoles(projectID, defaults);
    QVariantMap roles;
    // Starts from the role in effect for each kind, because the map is stored whole at the end:
    // taking one host role also writes the others as the project's own.
    for (ThreadKind kind : allCases<ThreadKind>())
        roles.insert(toString(kind), own.value(toString(kind), AppSettings::threadRoleRaw(kind, defaults)));

    bool changed = false;
    if (host.updatedAt)
        for (auto stamp = host.updatedAt->begin(); stamp != host.updatedAt->end(); ++stamp) {
            const QString& key = stamp.key();
            const double theirs = stamp.value();
            const double ours = local.value(key, 0);
            // A stamp without a role means the host has no role of its own for that key.
            const std::optional<QString> hostRole
                = host.roles.contains(key) ? std::optional(host.roles.value(key)) : std::nullopt;
            const std::optional<QString> localRole
                = roles.contains(key) ? std::optional(roles.value(key).toString()) : std::nullopt;
            // With ours at 10, a host stamp of 9 is skipped and 12 is taken; at 10 the host's role
            // is taken only if it differs.
            if (theirs < ours || (theirs == ours && hostRole == localRole))
                continue;
            if (hostRole)
                roles.insert(key, *hostRole);
            else
                roles.remove(key); // the app-wide role applies again
            // Keeps the host's stamp, not the current time, so the merge does not look like a
            // newer local edit.
            local.insert(key, theirs);
            changed = true;
        }

    if (host.agyOnlyUpdatedAt) {
        const QString agyOnlyKey = QStringLiteral("agyOnly");
        const QString modeKey = QStringLiteral("agyOnly.") + id;
        const QString savedKey = QStringLiteral("projectThreadRoles.") + id + QStringLiteral(".beforeAgyOnly");
        const double theirs = *host.agyOnlyUpdatedAt;
        const double ours = local.value(agyOnlyKey, 0);
        const bool mode = host.agyOnly.value_or(false);
        // A mode missing on either side counts as false, so at equal stamps an unset mode and a
        // host's false are no difference.
        if (theirs > ours || (theirs == ours && defaults.storedBool(modeKey).value_or(false) != mode)) {
            defaults.setValue(modeKey, mode);
            if (host.beforeAgyOnly) {
                QVariantMap saved;
                for (auto role = host.beforeAgyOnly->begin(); role != host.beforeAgyOnly->end(); ++role)
                    saved.insert(role.key(), role.value());
                defaults.setValue(savedKey, saved);
                defaults.remove(savedKey + QStringLiteral(".absent"));
            } else {
                defaults.remove(savedKey);
            }
            local.insert(agyOnlyKey, theirs);
            changed = true;
        }
    }

    if (!changed)
        return;
    const QString rolesKey = QStringLiteral("projectThreadRoles.") + id;
    defaults.setValue(rolesKey, roles);
    storeStamps(local, projectID, defaults);
    // Signalled after the roles and stamps are stored, so listeners read the merged state. A
    // change of the agy-only mode alone is announced under this key too.
    Q_EMIT AppSettings::shared().changed(rolesKey);
}

} // namespace mirovanti::RemoteRoster
