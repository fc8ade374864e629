/*
 * Turns an engine's result line into optional cost, turn and duration figures; a value that cannot
 * be used leaves only its own field empty.
 */
#include "core/Brisenta/BrisentaResultInfo.h"

#include <cmath>
#include <limits>

namespace mirovanti {

namespace {

const Json* number(const Json& line, const char* key)
{
    if (!line.is_object())
        return nullptr;
    const auto it = line.find(key);
    return it != line.end() && it->is_number() ? &*it : nullptr;
}

std::optional<qint64> integer(const Json& line, const char* key)
{
    const Json* value = number(line, key);
    if (!value)
        return std::nullopt;
    // Tested before the signed case because is_number_integer() is true for unsigned values too;
    // one above the qint64 maximum gives none instead of wrapping to a negative.
    if (value->is_number_unsigned()) {
        const auto u = value->get<std::uint64_t>();
        return u <= std::uint64_t(std::numeric_limits<qint64>::max()) ? std::optional<qint64>(qint64(u)) : std::nullopt;
    }
    if (value->is_number_integer())
        return value->get<qint64>();
    const double d = value->get<double>();
    // The bound sits just below 2^63, so the cast cannot overflow; it cuts towards zero, 1200.7
    // giving 1200.
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
        return std::nullopt;
    return static_cast<qint64>(d);
}

} // namespace

BrisentaResultInfo BrisentaResultInfo::fromResultLine(const Json& line)
{
    BrisentaResultInfo info;
    if (const Json* cost = number(line, "total_cost_usd"))
        info.costUSD = cost->get<double>();
    info.turns = integer(line, "num_turns");
    info.durationMs = integer(line, "duration_ms");
    return info;
}

} // namespace mirovanti
