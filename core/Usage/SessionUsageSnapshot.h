#pragma once

#include "core/Usage/SessionUsageDescriptor.h"
#include "core/Usage/UsageEvent.h"
#include "core/Usage/UsageTotals.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <vector>

namespace mirovanti {

// What one conversation family has used: in total, per engine and model, and
// per conversation. A plain value; equal snapshots need no redraw.
struct SessionUsageSnapshot {
    struct Row {
        QString id; // threads: the conversation id; models: provider ":" model
        QString name; // threads: the conversation's name; models: the model
        QString model; // threads: the models used; models: the provider
        UsageTotals totals;
        bool operator==(const Row&) const = default;
    };

    UsageTotals total;
    std::vector<Row> models; // sorted by id
    std::vector<Row> threads; // in member order
    // A transcript not yet read to its end or unreadable, or an agy thread without usage.
    bool incomplete = false;

    bool operator==(const SessionUsageSnapshot&) const = default;

    // The selected conversation's family: its topmost ancestor among the
    // descriptors and every descendant of that one, in the descriptors' order.
    static std::vector<SessionUsageDescriptor> members(
        const QUuid& selected, const std::vector<SessionUsageDescriptor>& descriptors);
    // Sums each member's events (by descriptor key), counting an event shared
    // by two members once, for the first of them.
    static SessionUsageSnapshot aggregate(const std::vector<SessionUsageDescriptor>& descriptors,
        const QHash<QString, std::vector<UsageEvent>>& events, bool incomplete, const QSet<QString>& unavailable);
};

} // namespace mirovanti
