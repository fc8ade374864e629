#pragma once

// Lenient reads of one member of a JSON object: a member that is missing,
// null or of another kind reads as absent. For plain JSON handed in from
// outside (engine lines, wire objects, tool arguments). And the compact text
// such values are shown as.

#include "core/Foundation/Json.h"

#include <QMap>

namespace mirovanti::jsonField {

// The member, or null when `object` is no object or lacks the key.
inline const Json* member(const Json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

inline std::optional<QString> string(const Json& object, const char* key)
{
    const Json* value = member(object, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return QString::fromStdString(value->get_ref<const std::string&>());
}

// A string member that is not empty.
inline std::optional<QString> text(const Json& object, const char* key)
{
    auto value = string(object, key);
    return value && !value->isEmpty() ? value : std::nullopt;
}

inline std::optional<bool> boolean(const Json& object, const char* key)
{
    const Json* value = member(object, key);
    return value && value->is_boolean() ? std::optional(value->get<bool>()) : std::nullopt;
}

inline const Json* object(const Json& object, const char* key)
{
    const Json* value = member(object, key);
    return value && value->is_object() ? value : nullptr;
}

inline const Json* array(const Json& object, const char* key)
{
    const Json* value = member(object, key);
    return value && value->is_array() ? value : nullptr;
}

// An array whose elements are all objects.
inline const Json* objects(const Json& object, const char* key)
{
    const Json* value = array(object, key);
    if (!value || !std::all_of(value->begin(), value->end(), [](const Json& e) { return e.is_object(); }))
        return nullptr;
    return value;
}

// An object whose members are all strings, as a table; anything else
// (missing, another kind, one member of another kind) is the empty table.
inline QMap<QString, QString> stringTable(const Json& object, const char* key)
{
    QMap<QString, QString> out;
    const Json* value = member(object, key);
    if (!value || !value->is_object())
        return out;
    for (const auto& [name, text] : value->items()) {
        if (!text.is_string())
            return {};
        out.insert(QString::fromStdString(name), QString::fromStdString(text.get_ref<const std::string&>()));
    }
    return out;
}

// A number read as a double.
inline std::optional<double> number(const Json& object, const char* key)
{
    const Json* value = member(object, key);
    return value && value->is_number() ? std::optional(value->get<double>()) : std::nullopt;
}

// An integer number; a number with a fraction is cut toward zero.
inline std::optional<qint64> integer(const Json& object, const char* key)
{
    const Json* value = member(object, key);
    if (!value || !value->is_number())
        return std::nullopt;
    if (value->is_number_integer())
        return value->get<qint64>();
    const double number = value->get<double>();
    if (!(number > -9.2e18 && number < 9.2e18))
        return std::nullopt;
    return qint64(number);
}

// Compact JSON with sorted keys and unescaped slashes, a whole number held as
// a double written as an integer (engine records hold every number as a
// double); nothing when a string is not UTF-8 or a number is not finite.
std::optional<QString> compactText(const Json& value);

} // namespace mirovanti::jsonField
