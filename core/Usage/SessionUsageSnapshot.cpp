/*
 * Finds the conversations that belong together and adds up their usage. The list from members() is
 * what a reader is asked about, and aggregate() turns the events read for it into rows per
 * conversation and per model plus a total. Each event is priced once and added to all three sums,
 * so these agree with each other.
 */
#include "core/Usage/SessionUsageSnapshot.h"

#include "core/Foundation/Json.h"

#include <QHash>
#include <algorithm>
#include <map>

namespace mirovanti {

std::vector<SessionUsageDescriptor> SessionUsageSnapshot::members(
    const QUuid& selected, const std::vector<SessionUsageDescriptor>& descriptors)
{
    QHash<QUuid, const SessionUsageDescriptor*> byID;
    for (const SessionUsageDescriptor& descriptor : descriptors)
        byID.insert(descriptor.id, &descriptor);

    // Climbs while the parent is among the descriptors; a parent that is not listed makes the
    // current conversation the root. If A and B name each other as parent, starting at A ends at
    // B, and both still join the family.
    QUuid root = selected;
    QSet<QUuid> visited { selected };
    while (const SessionUsageDescriptor* current = byID.value(root)) {
        if (!current->parentID || !byID.contains(*current->parentID) || visited.contains(*current->parentID))
            break; // a loop stops at its first repeated id
        root = *current->parentID;
        visited.insert(root);
    }

    QSet<QUuid> family { root };
    // Repeats until a pass adds nobody, because a child may be listed before its parent: with the
    // order C, B, A and A as root, the first pass adds B and the second C.
    for (bool grew = true; grew;) {
        grew = false;
        for (const SessionUsageDescriptor& descriptor : descriptors)
            if (descriptor.parentID && family.contains(*descriptor.parentID) && !family.contains(descriptor.id)) {
                family.insert(descriptor.id);
                grew = true;
            }
    }

    std::vector<SessionUsageDescriptor> out;
    for (const SessionUsageDescriptor& descriptor : descriptors)
        if (family.contains(descriptor.id))
            out.push_back(descriptor);
    return out;
}

SessionUsageSnapshot SessionUsageSnapshot::aggregate(const std::vector<SessionUsageDescriptor>& descriptors,
    const QHash<QString, std::vector<UsageEvent>>& events, bool incomplete, const QSet<QString>& unavailable)
{
    SessionUsageSnapshot snapshot;
    snapshot.incomplete = incomplete;
    QSet<QString> counted;
    std::map<QString, Row> modelRows; // sorted by id
    for (const SessionUsageDescriptor& descriptor : descriptors) {
        const QString key = descriptor.key();
        Row row { uuidText(descriptor.id), descriptor.name, descriptor.model, {} };
        QSet<QString> modelNames;
        for (const UsageEvent& event : events.value(key)) {
            // The set spans all descriptors, so members with the same key do not double the sums;
            // the later one keeps its row with empty totals.
            if (counted.contains(event.id))
                continue;
            counted.insert(event.id);
            modelNames.insert(event.model);
            const auto cost = UsagePricing::shared().cost(event); // once for the three sums
            row.totals.add(event, cost);
            snapshot.total.add(event, cost);
            const QString modelID = event.provider + QLatin1Char(':') + event.model;
            // Leaves an existing row as it is, so its totals go on growing.
            auto [entry, made] = modelRows.try_emplace(modelID, Row { modelID, event.model, event.provider, {} });
            entry->second.totals.add(event, cost);
        }
        if (!modelNames.isEmpty()) {
            QStringList names(modelNames.begin(), modelNames.end());
            // A set has no fixed order; sorting keeps equal usage giving equal snapshots.
            names.sort();
            row.model = names.join(QStringLiteral(", "));
        }
        // Any counted request outweighs the flag, which speaks of the last result only.
        if (descriptor.provider == QLatin1String("gemini") && unavailable.contains(key) && row.totals.requests == 0) {
            snapshot.incomplete = true;
            ++row.totals.unavailable;
            ++snapshot.total.unavailable;
            row.model += QStringLiteral(" · usage N/A");
        }
        snapshot.threads.push_back(std::move(row));
    }
    for (auto& [id, row] : modelRows)
        snapshot.models.push_back(std::move(row));
    return snapshot;
}

} // namespace mirovanti
