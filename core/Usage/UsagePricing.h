#pragma once

#include "core/Usage/UsageEvent.h"

#include <QRegularExpression>
#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <vector>

namespace mirovanti {

class JsonDecoder;

// What the engines' vendors charge for tokens at their public list prices,
// read once from the pricing.json that ships with the program.
struct UsagePricing {
    // One price row: US dollars per million tokens of each kind.
    struct Rate {
        QString provider;
        QRegularExpression pattern; // searched, unanchored, in the event's model key
        std::optional<qint64> maxInput; // a tier: only events with at most this input
        double input = 0;
        double output = 0;
        double read = 0;
        double write5m = 0;
        double write1h = 0;
        static Rate fromJson(const JsonDecoder& d);
    };

    // The cost of one event in US dollars: what was reported, the highest cost
    // consistent with what was left unreported, and what cache reads saved.
    struct Cost {
        double usd = 0;
        double upper = 0;
        double savings = 0;
        bool operator==(const Cost&) const = default;
    };

    QString version = QStringLiteral("unavailable");
    double usdPerCredit = 0.005;
    std::vector<Rate> models; // tried in order; the first that applies prices

    // The program's table; the fallback (which prices nothing) when the
    // packaged file is missing or broken.
    static const UsagePricing& shared();
    // The table in a file; the fallback on any failure.
    static UsagePricing load(const QString& path);
    static UsagePricing fromJson(const JsonDecoder& d);

    // Nothing when no row applies: the event is unpriced.
    std::optional<Cost> cost(const UsageEvent& event) const;
};

} // namespace mirovanti
