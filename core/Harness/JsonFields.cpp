/*
 * Turns a JSON value into one-line text after rewriting whole doubles as integers at every depth;
 * a number or string that can't be written makes the whole result absent, not partial.
 */
#include "core/Harness/JsonFields.h"

#include <cmath>

namespace mirovanti::jsonField {

namespace {
// Whole doubles become integers; false when a number is not finite.
bool normalised(Json& value)
{
    switch (value.type()) {
    case Json::value_t::number_float: {
        const double number = value.get<double>();
        if (!std::isfinite(number))
            return false;
        // Below 2^53 a double holds every integer exactly, so 3.0 becomes 3 without loss; 1e300
        // stays a double, which also keeps the cast in range.
        if (number == std::trunc(number) && std::abs(number) < 9007199254740992.0) // 2^53
            value = qint64(number);
        return true;
    }
    case Json::value_t::object:
    case Json::value_t::array:
        for (Json& element : value)
            if (!normalised(element))
                return false;
        return true;
    case Json::value_t::binary:
    case Json::value_t::discarded: return false;
    default: return true;
    }
}
} // namespace

std::optional<QString> compactText(const Json& value)
{
    Json copy = value;
    if (!normalised(copy))
        return std::nullopt;
    try {
        return QString::fromStdString(copy.dump(-1, ' ', false, Json::error_handler_t::strict));
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

} // namespace mirovanti::jsonField
