#include "core/Harness/CLIEvents/CLIJSON.h"

namespace mirovanti {

namespace {

constexpr double kTwoTo63 = 9223372036854775808.0;
constexpr double kTwoTo64 = 18446744073709551616.0;

// An integer as a double, when the double holds it exactly.
std::optional<double> exactDouble(const Json& number)
{
    if (number.is_number_unsigned()) {
        const auto u = number.get<std::uint64_t>();
        const double x = double(u);
        if (x >= kTwoTo64 || std::uint64_t(x) != u)
            return std::nullopt;
        return x;
    }
    const auto i = number.get<std::int64_t>();
    const double x = double(i);
    if (x < -kTwoTo63 || x >= kTwoTo63 || std::int64_t(x) != i)
        return std::nullopt;
    return x;
}

// Copies a value with every number as a double; false when an integer would
// lose precision. Paths are only worked out when this fails (raise below).
bool toDoubles(const Json& in, Json& out)
{
    switch (in.type()) {
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: {
        const auto x = exactDouble(in);
        if (!x)
            return false;
        out = *x;
        return true;
    }
    case Json::value_t::object: {
        out = Json::object();
        auto& members = out.get_ref<Json::object_t&>();
        for (const auto& [key, value] : in.get_ref<const Json::object_t&>())
            if (!toDoubles(value, members[key]))
                return false;
        return true;
    }
    case Json::value_t::array: {
        out = Json::array();
        auto& elements = out.get_ref<Json::array_t&>();
        elements.reserve(in.size());
        for (const Json& element : in) {
            elements.emplace_back();
            if (!toDoubles(element, elements.back()))
                return false;
        }
        return true;
    }
    default:
        out = in;
        return true;
    }
}

// Raises the error that trying the kinds in order gives for a value that
// toDoubles refused: the number itself, or, because the object attempt of a
// container failed, the array attempt's error.
[[noreturn]] void raise(const JsonDecoder& d)
{
    const Json& v = d.json();
    if (v.is_array()) {
        Json scratch;
        for (std::size_t i = 0; i < v.size(); ++i)
            if (!toDoubles(v[i], scratch))
                raise(d.inner(v[i]));
    }
    if (v.is_number())
        d.fail(DecodeError::Kind::DataCorrupted, QStringLiteral("integer precision"));
    d.typeMismatch("Array");
}

} // namespace

CLIJSON::Kind CLIJSON::kind() const
{
    switch (m_value.type()) {
    case Json::value_t::object: return Kind::object;
    case Json::value_t::array: return Kind::array;
    case Json::value_t::string: return Kind::string;
    case Json::value_t::boolean: return Kind::boolean;
    case Json::value_t::null: return Kind::null;
    default: return Kind::number;
    }
}

CLIJSON CLIJSON::fromJson(const JsonDecoder& decoder)
{
    Json value;
    if (decoder.json().is_binary() || decoder.json().is_discarded())
        decoder.typeMismatch("Array");
    if (!toDoubles(decoder.json(), value))
        raise(decoder);
    return CLIJSON(std::move(value));
}

CLIJSON CLIJSON::objectFromJson(const JsonDecoder& decoder)
{
    const Json& v = decoder.json();
    if (!v.is_object())
        decoder.typeMismatch("Dictionary");
    Json value;
    if (!toDoubles(v, value)) {
        // Each member is a value of its own: the failing one names the place.
        Json scratch;
        for (const auto& [name, member] : v.get_ref<const Json::object_t&>())
            if (!toDoubles(member, scratch))
                raise(decoder.inner(member));
    }
    return CLIJSON(std::move(value));
}

} // namespace mirovanti
