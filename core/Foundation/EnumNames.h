#pragma once

// Enumerations with raw text values: an enum declares its table once by
// specialising EnumNames, and gets toString / enumFromString and JSON coding.
//
//   template <> struct EnumNames<Tint> {
//       static constexpr std::pair<Tint, const char*> table[] = {{Tint::Blue, "blue"}, ...};
//   };

#include <QString>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace mirovanti {

template <typename E>
struct EnumNames;

template <typename E>
concept NamedEnum = std::is_enum_v<E> && requires { EnumNames<E>::table; };

template <NamedEnum E>
QString toString(E value)
{
    for (const auto& [v, name] : EnumNames<E>::table)
        if (v == value)
            return QString::fromLatin1(name);
    return {};
}

// Exact, case-sensitive match of the raw text.
template <NamedEnum E>
std::optional<E> enumFromString(QStringView text)
{
    for (const auto& [v, name] : EnumNames<E>::table)
        if (text == QLatin1String(name))
            return v;
    return std::nullopt;
}

// Every case, in the order of the table.
template <NamedEnum E>
std::vector<E> allCases()
{
    std::vector<E> cases;
    for (const auto& entry : EnumNames<E>::table)
        cases.push_back(entry.first);
    return cases;
}

} // namespace mirovanti
