#pragma once

// The JSON layer of the tree: conversions of Qt values, the stored-date
// convention, and a keyed decoder that tracks its coding path so every record
// reports where it failed.

#include "core/Foundation/EnumNames.h"
#include "core/Foundation/Error.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <vector>

namespace mirovanti {

using Json = nlohmann::json;

// ---- Qt values -------------------------------------------------------------

// UUIDs are stored as their canonical upper-case text.
QString uuidText(const QUuid& id);
// Parses canonical UUID text in either case; nothing for anything else.
std::optional<QUuid> parseUuid(const QString& text);

// Dates are stored as seconds since 2001-01-01 00:00:00 UTC.
double referenceSeconds(const QDateTime& date);
QDateTime fromReferenceSeconds(double seconds);
// The host daemon's wire and the engines' own answers count seconds since
// 1970-01-01 00:00:00 UTC (with fractions). A count beyond the years a date
// can hold gives an invalid date.
double unixSeconds(const QDateTime& date);
QDateTime fromUnixSeconds(double seconds);
// 1 January of the year 1, 00:00:00 UTC: the date of "never".
QDateTime distantPast();
// An internet date-time ("2025-01-31T12:00:00.123Z", fraction optional, a
// zone required); none for any other text.
std::optional<QDateTime> parseInternetDate(QStringView text);

// Serialises with sorted keys and no insignificant white space.
QByteArray dumpJson(const Json& value);
// Serialises with sorted keys, two-space indents (files people read).
QByteArray dumpJsonPretty(const Json& value);

// The texts of an array that holds only texts; none for anything else.
std::optional<QStringList> stringArray(const Json& value);

// ---- Decoding errors ---------------------------------------------------------

class DecodeError : public Error {
public:
    enum class Kind {
        TypeMismatch,  // a value of another JSON kind than required
        ValueNotFound, // a required key holds null
        KeyNotFound,   // a required key is absent; the path names the object
        DataCorrupted, // not JSON, an integer out of range, or a record's own check
    };

    DecodeError(Kind kind, QStringList codingPath, QString description, QString missingKey = {});

    Kind kind() const { return m_kind; }
    const QStringList& codingPath() const { return m_path; }
    // Keys joined with ".", empty at the top level.
    QString pathText() const { return m_path.join(QLatin1Char('.')); }
    const QString& description() const { return m_description; }
    const QString& missingKey() const { return m_missingKey; }

private:
    Kind m_kind;
    QStringList m_path;
    QString m_description;
    QString m_missingKey;
};

// Parses one JSON text; invalid bytes raise DataCorrupted at the empty path.
Json parseJson(QByteArrayView bytes);

// ---- Decoders ---------------------------------------------------------------

class KeyedDecoder;

// Where a decoder stands: the value that coding paths are counted from, and
// that value's own path. A decoder's path is worked out from these only when
// it is asked for (in practice, when a decode fails), so reading a record
// that decodes costs no path bookkeeping.
struct CodingOrigin {
    const Json* root;
    QStringList path;
    // The path of `value`, which lies inside root: keys, and "Index N" for
    // array positions. A value outside root gets root's path.
    QStringList pathOf(const Json& value) const;
};

// One JSON value at a known coding path.
class JsonDecoder {
public:
    explicit JsonDecoder(const Json& value, QStringList path = {}) : m_value(value), m_origin {&value, std::move(path)}
    {
    }

    const Json& json() const { return m_value; }
    QStringList path() const { return m_origin.pathOf(m_value); }
    bool isNull() const { return m_value.is_null(); }

    // The value as an object; anything else is a type mismatch here.
    KeyedDecoder keyed() const;
    // A decoder for a value inside this one (an element, a member).
    JsonDecoder inner(const Json& value) const { return JsonDecoder(value, m_origin); }
    // The element at an index of this array value ("Index <i>" on the path).
    JsonDecoder element(std::size_t i) const { return inner(m_value[i]); }

    template <typename T>
    T decode() const;

    [[noreturn]] void fail(DecodeError::Kind kind, const QString& description) const
    {
        throw DecodeError(kind, path(), description);
    }
    [[noreturn]] void typeMismatch(const char* expected) const;

private:
    friend class KeyedDecoder;
    JsonDecoder(const Json& value, const CodingOrigin& origin) : m_value(value), m_origin(origin) {}

    const Json& m_value;
    CodingOrigin m_origin;
};

// An object at a known coding path, read key by key.
class KeyedDecoder {
public:
    KeyedDecoder(const Json& object, QStringList path) : m_object(object), m_origin {&object, std::move(path)} {}

    const Json& json() const { return m_object; }
    QStringList path() const { return m_origin.pathOf(m_object); }
    // Present, even when null.
    bool contains(const char* key) const { return m_object.contains(std::string_view(key)); }
    bool hasValue(const char* key) const { return valueOf(key) != nullptr; }

    JsonDecoder at(const char* key) const;

    // Required: absent → KeyNotFound, null → ValueNotFound, wrong kind → TypeMismatch.
    template <typename T>
    T decode(const char* key) const
    {
        return at(key).template decode<T>();
    }

    // Optional: absent or null → nothing; a wrong kind still fails.
    template <typename T>
    std::optional<T> decodeIfPresent(const char* key) const
    {
        const Json* value = valueOf(key);
        if (!value)
            return std::nullopt;
        return JsonDecoder(*value, m_origin).template decode<T>();
    }

    // Optional with a default given by the record.
    template <typename T>
    T decode(const char* key, T fallback) const
    {
        auto value = decodeIfPresent<T>(key);
        return value ? std::move(*value) : std::move(fallback);
    }

    // Enumerated field that never fails: missing, null, a wrong kind or an
    // unknown raw text all give the default.
    template <NamedEnum E>
    E decodeTolerant(const char* key, E fallback) const
    {
        const Json* value = valueOf(key);
        if (!value || !value->is_string())
            return fallback;
        return enumFromString<E>(QString::fromStdString(value->get<std::string>())).value_or(fallback);
    }

    KeyedDecoder nested(const char* key) const { return at(key).keyed(); }

private:
    friend class JsonDecoder;
    KeyedDecoder(const Json& object, const CodingOrigin& origin) : m_object(object), m_origin(origin) {}

    // The value under key, or nothing when absent or null.
    const Json* valueOf(const char* key) const;

    const Json& m_object;
    CodingOrigin m_origin;
};

// ---- Value conversions -------------------------------------------------------
//
// decode<T>() knows the scalar types below, named enums (EnumNames.h), vectors
// of decodable types, and any record with `static T fromJson(const JsonDecoder&)`.

template <typename T>
concept DecodableRecord = requires(const JsonDecoder& d) {
    { T::fromJson(d) } -> std::same_as<T>;
};

template <typename T>
struct IsVector : std::false_type {};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type {};

namespace detail {
std::int64_t decodeInt64(const JsonDecoder& d);
std::uint64_t decodeUInt64(const JsonDecoder& d);
} // namespace detail

template <typename T>
T JsonDecoder::decode() const
{
    if constexpr (std::is_same_v<T, Json>) {
        return m_value;
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!m_value.is_boolean())
            typeMismatch("Bool");
        return m_value.get<bool>();
    } else if constexpr (std::is_same_v<T, QString>) {
        if (!m_value.is_string())
            typeMismatch("String");
        return QString::fromStdString(m_value.get_ref<const std::string&>());
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!m_value.is_string())
            typeMismatch("String");
        return m_value.get<std::string>();
    } else if constexpr (std::is_same_v<T, double>) {
        if (!m_value.is_number())
            typeMismatch("Double");
        return m_value.get<double>();
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        const std::int64_t v = detail::decodeInt64(*this);
        if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max())
            fail(DecodeError::Kind::DataCorrupted, QStringLiteral("integer out of range"));
        return static_cast<T>(v);
    } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) {
        const std::uint64_t v = detail::decodeUInt64(*this);
        if (v > std::numeric_limits<T>::max())
            fail(DecodeError::Kind::DataCorrupted, QStringLiteral("integer out of range"));
        return static_cast<T>(v);
    } else if constexpr (NamedEnum<T>) {
        const QString raw = decode<QString>();
        const auto value = enumFromString<T>(raw);
        if (!value)
            fail(DecodeError::Kind::DataCorrupted, QStringLiteral("Cannot initialize from invalid String value %1").arg(raw));
        return *value;
    } else if constexpr (std::is_same_v<T, QUuid>) {
        const auto id = parseUuid(decode<QString>());
        if (!id)
            fail(DecodeError::Kind::DataCorrupted, QStringLiteral("invalid UUID"));
        return *id;
    } else if constexpr (std::is_same_v<T, QDateTime>) {
        return fromReferenceSeconds(decode<double>());
    } else if constexpr (std::is_same_v<T, QByteArray>) {
        const auto bytes = QByteArray::fromBase64Encoding(decode<QString>().toLatin1(),
                                                          QByteArray::AbortOnBase64DecodingErrors);
        if (!bytes)
            fail(DecodeError::Kind::DataCorrupted, QStringLiteral("invalid base64"));
        return *bytes;
    } else if constexpr (IsVector<T>::value) {
        if (!m_value.is_array())
            typeMismatch("Array");
        T out;
        out.reserve(m_value.size());
        for (std::size_t i = 0; i < m_value.size(); ++i)
            out.push_back(element(i).template decode<typename T::value_type>());
        return out;
    } else {
        static_assert(DecodableRecord<T>, "type has no JSON decoding");
        return T::fromJson(*this);
    }
}

// ---- Encoding helpers ----------------------------------------------------------

// Any record with `Json toJson() const` converts to Json (and so nests in other
// records, vectors and putIfPresent).
template <typename T>
concept EncodableRecord = requires(const T& r) {
    { r.toJson() } -> std::same_as<Json>;
};

// Sets key only when the optional holds a value (absent optionals are left out).
template <typename T>
void putIfPresent(Json& object, const char* key, const std::optional<T>& value)
{
    if (value)
        object[key] = *value;
}

} // namespace mirovanti

// nlohmann conversions for the Qt value types the records hold.
namespace nlohmann {
template <mirovanti::EncodableRecord T>
struct adl_serializer<T, void> {
    static void to_json(json& j, const T& record) { j = record.toJson(); }
};
// Named enums encode as their raw text.
template <mirovanti::NamedEnum E>
struct adl_serializer<E, void> {
    static void to_json(json& j, E value) { j = mirovanti::toString(value).toStdString(); }
};
template <>
struct adl_serializer<QString> {
    static void to_json(json& j, const QString& s) { j = s.toStdString(); }
    static void from_json(const json& j, QString& s) { s = QString::fromStdString(j.get<std::string>()); }
};
template <>
struct adl_serializer<QUuid> {
    static void to_json(json& j, const QUuid& id) { j = mirovanti::uuidText(id).toStdString(); }
    static void from_json(const json& j, QUuid& id)
    {
        id = mirovanti::parseUuid(QString::fromStdString(j.get<std::string>())).value_or(QUuid());
    }
};
template <>
struct adl_serializer<QByteArray> {
    static void to_json(json& j, const QByteArray& b) { j = b.toBase64().toStdString(); }
    static void from_json(const json& j, QByteArray& b)
    {
        b = QByteArray::fromBase64(QByteArray::fromStdString(j.get<std::string>()));
    }
};
template <>
struct adl_serializer<QDateTime> {
    static void to_json(json& j, const QDateTime& d) { j = mirovanti::referenceSeconds(d); }
    static void from_json(const json& j, QDateTime& d) { d = mirovanti::fromReferenceSeconds(j.get<double>()); }
};
} // namespace nlohmann
