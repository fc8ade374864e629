#pragma once

#include "core/Usage/UsagePricing.h"

#include <QString>
#include <optional>

namespace mirovanti {

// Running sums of usage events, priced at the engines' API list prices.
struct UsageTotals {
    double usd = 0; // priced cost, lower bound
    double upper = 0; // with unreported cache-write lifetimes at the dearer rate
    double savings = 0; // what cache reads saved against the input price
    qint64 input = 0;
    qint64 output = 0;
    qint64 cacheRead = 0;
    qint64 cacheWrite = 0;
    qint64 requests = 0; // events added
    qint64 unpriced = 0; // events no pricing row priced
    qint64 unavailable = 0; // agy conversations whose engine reported no usage
    qint64 inputIncludingCache = 0; // the base of a cache-hit ratio

    bool operator==(const UsageTotals&) const = default;

    // Priced with the program's table.
    void add(const UsageEvent& event);
    // With the event's cost already known (none: unpriced).
    void add(const UsageEvent& event, const std::optional<UsagePricing::Cost>& cost);

    // True when something is unpriced or unavailable and nothing was priced.
    bool allUnpriced() const;
    // True when some usage is unpriced or unavailable.
    bool partial() const { return unpriced > 0 || unavailable > 0; }
    // "$1.23", "$1.23 + N/A" or "N/A".
    QString money() const;
    // Four decimals, the range up to `upper` when it shows, and the N/A mark.
    QString detailedMoney() const;
};

} // namespace mirovanti
