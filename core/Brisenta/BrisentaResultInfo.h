#pragma once

#include "core/Foundation/Json.h"

#include <QtGlobal>
#include <optional>

namespace mirovanti {

// What a finished engine turn cost and how long it ran, as the engine reports it.
struct BrisentaResultInfo {
    std::optional<double> costUSD;
    std::optional<qint64> turns;
    std::optional<qint64> durationMs;
    int denials = 0;

    bool operator==(const BrisentaResultInfo&) const = default;

    // From an engine's result line: "total_cost_usd", "num_turns" and
    // "duration_ms"; a key that is missing or holds no number stays absent.
    static BrisentaResultInfo fromResultLine(const Json& line);
};

} // namespace mirovanti
