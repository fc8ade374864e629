/*
 * Converts Qt values to and from their JSON forms and does the checking behind the decoders.
 * parseJson yields a value, a JsonDecoder wraps it, keyed() and at() step into objects, and the
 * detail functions check whole numbers; a failure leaves as a DecodeError carrying its coding
 * path. That path is searched for from the root by address at the moment it is needed. Decoders
 * hold references and a root pointer, so the parsed Json must outlive them and must not be changed
 * while they are in use.
 */
#include "core/Foundation/Json.h"

#include <QRegularExpression>

namespace mirovanti {

namespace {
// 2001-01-01T00:00:00Z in Unix seconds.
constexpr double kReferenceEpoch = 978307200.0;

QString kindDescription(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null: return QStringLiteral("null");
    case Json::value_t::boolean: return QStringLiteral("a boolean");
    case Json::value_t::string: return QStringLiteral("a string");
    case Json::value_t::array: return QStringLiteral("an array");
    case Json::value_t::object: return QStringLiteral("an object");
    default: return QStringLiteral("a number");
    }
}
} // namespace

QString uuidText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

std::optional<QUuid> parseUuid(const QString& text)
{
    // 8-4-4-4-12 hexadecimal digits; checked by hand because stores read
    // tens of thousands of ids at start-up.
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < 36; ++i) {
        const char16_t c = text[i].unicode();
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        // At offsets 8, 13, 18 and 23 only "-" passes, elsewhere only a hexadecimal digit, so
        // braces or a missing hyphen are refused before QUuid sees the text.
        if (hyphen ? c != u'-' : !hex)
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

double referenceSeconds(const QDateTime& date)
{
    return double(date.toMSecsSinceEpoch()) / 1000.0 - kReferenceEpoch;
}

QDateTime fromReferenceSeconds(double seconds)
{
    // Rounds to the nearest millisecond, since the sum may land a hair below the intended one and
    // a plain cast would cut it off. 1.5 gives 978307201500 ms.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround((seconds + kReferenceEpoch) * 1000.0)), Qt::UTC);
}

double unixSeconds(const QDateTime& date)
{
    return double(date.toMSecsSinceEpoch()) / 1000.0;
}

// The comparison is written negated so that NaN, for which every ordering test is false, also
// gives an invalid date. Below the limit, the product with 1000 fits a qint64.
QDateTime fromUnixSeconds(double seconds)
{
    // Beyond what a date can hold: no date, rather than a wrapped number.
    if (!(std::abs(seconds) < 9.0e12))
        return {};
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), Qt::UTC);
}

QDateTime distantPast()
{
    static const QDateTime date(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    return date;
}

std::optional<QDateTime> parseInternetDate(QStringView text)
{
    // The pattern insists on the shape, including the zone, which Qt's ISO parser does not
    // require. It checks digits only, so a month of 13 passes here and is caught by isValid()
    // below.
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(\\.\\d+)?(Z|[+-]\\d{2}:\\d{2})$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    QDateTime date = QDateTime::fromString(text.toString(), Qt::ISODateWithMs);
    if (!date.isValid())
        return std::nullopt;
    return date.toUTC();
}

QByteArray dumpJson(const Json& value)
{
    // Invalid UTF-8 inside a string is replaced by U+FFFD; the default handler would throw. An
    // indent of -1 puts everything on one line.
    return QByteArray::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::optional<QStringList> stringArray(const Json& value)
{
    if (!value.is_array())
        return std::nullopt;
    QStringList out;
    for (const Json& item : value) {
        if (!item.is_string())
            return std::nullopt;
        out << QString::fromStdString(item.get<std::string>());
    }
    return out;
}

QByteArray dumpJsonPretty(const Json& value)
{
    return QByteArray::fromStdString(value.dump(2, ' ', false, Json::error_handler_t::replace));
}

// The base class is initialised before the members, so it copies the description before the move
// empties it.
DecodeError::DecodeError(Kind kind, QStringList codingPath, QString description, QString missingKey)
    : Error(description)
    , m_kind(kind)
    , m_path(std::move(codingPath))
    , m_description(std::move(description))
    , m_missingKey(std::move(missingKey))
{
}

Json parseJson(QByteArrayView bytes)
{
    try {
        return Json::parse(bytes.begin(), bytes.end());
    } catch (const Json::exception& e) {
        // Also a number too large for a double, which the parser reports as out of range.
        throw DecodeError(DecodeError::Kind::DataCorrupted, {},
                          QStringLiteral("The given data was not valid JSON. %1").arg(QString::fromUtf8(e.what())));
    }
}

void JsonDecoder::typeMismatch(const char* expected) const
{
    fail(DecodeError::Kind::TypeMismatch, QStringLiteral("Expected to decode %1 but found %2 instead.")
                                              .arg(QLatin1String(expected), kindDescription(m_value)));
}

KeyedDecoder JsonDecoder::keyed() const
{
    if (!m_value.is_object())
        typeMismatch("Dictionary");
    return KeyedDecoder(m_value, m_origin);
}

namespace {
// Appends the keys from `from` down to `target`; false when it is not inside.
bool findPath(const Json& from, const Json* target, QStringList& path)
{
    // Compares addresses, not contents, so two equal elements still get different paths. A copy of
    // a value is never found.
    if (&from == target)
        return true;
    if (from.is_object()) {
        for (const auto& [key, value] : from.get_ref<const Json::object_t&>()) {
            path.append(QString::fromStdString(key));
            if (findPath(value, target, path))
                return true;
            // Takes back the key of a branch that did not hold the target, so path is unchanged
            // whenever the search returns false.
            path.removeLast();
        }
    } else if (from.is_array()) {
        const auto& elements = from.get_ref<const Json::array_t&>();
        for (std::size_t i = 0; i < elements.size(); ++i) {
            path.append(QStringLiteral("Index %1").arg(i));
            if (findPath(elements[i], target, path))
                return true;
            path.removeLast();
        }
    }
    return false;
}
} // namespace

QStringList CodingOrigin::pathOf(const Json& value) const
{
    QStringList within;
    if (!findPath(*root, &value, within))
        return path;
    return path + within;
}

// Treats absent and null alike, which is what the optional reads need; at() keeps the two apart.
const Json* KeyedDecoder::valueOf(const char* key) const
{
    const auto it = m_object.find(std::string_view(key));
    return it == m_object.end() || it->is_null() ? nullptr : &*it;
}

JsonDecoder KeyedDecoder::at(const char* key) const
{
    const auto it = m_object.find(std::string_view(key));
    // An absent key has no value to locate, so the error names the enclosing object and carries
    // the key separately. For {"items": [{}]} without "id" the path is "items.Index 0"; if "id"
    // were null it would be "items.Index 0.id".
    if (it == m_object.end())
        throw DecodeError(DecodeError::Kind::KeyNotFound, path(),
                          QStringLiteral("No value associated with key \"%1\".").arg(QString::fromUtf8(key)),
                          QString::fromUtf8(key));
    const JsonDecoder value(*it, m_origin);
    if (it->is_null())
        throw DecodeError(DecodeError::Kind::ValueNotFound, value.path(),
                          QStringLiteral("Expected a value but found null instead."));
    return value;
}

namespace detail {

std::int64_t decodeInt64(const JsonDecoder& d)
{
    const Json& v = d.json();
    // is_number_integer() is also true for unsigned values, hence the second test; those need the
    // range check below.
    if (v.is_number_integer() && !v.is_number_unsigned())
        return v.get<std::int64_t>();
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            d.fail(DecodeError::Kind::DataCorrupted, QStringLiteral("integer out of range"));
        return std::int64_t(u);
    }
    if (v.is_number_float()) {
        // Whole numbers written as floats are accepted: 3.0 gives 3, while 3.5 fails. The upper
        // bound is exclusive because 2^63 is a double but does not fit an int64, and casting it
        // would be undefined.
        const double x = v.get<double>();
        // [-2^63, 2^63) and whole.
        if (std::trunc(x) != x || x < -9223372036854775808.0 || x >= 9223372036854775808.0)
            d.fail(DecodeError::Kind::DataCorrupted, QStringLiteral("number is not a whole number in range"));
        return std::int64_t(x);
    }
    d.typeMismatch("Int");
}

std::uint64_t decodeUInt64(const JsonDecoder& d)
{
    const Json& v = d.json();
    if (v.is_number_unsigned())
        return v.get<std::uint64_t>();
    // Unsigned values have already returned, so this is a signed one, and only a negative number
    // is refused.
    if (v.is_number_integer()) {
        const auto s = v.get<std::int64_t>();
        if (s < 0)
            d.fail(DecodeError::Kind::DataCorrupted, QStringLiteral("integer out of range"));
        return std::uint64_t(s);
    }
    if (v.is_number_float()) {
        const double x = v.get<double>();
        // The same rule as for signed numbers, with the range [0, 2^64).
        if (std::trunc(x) != x || x < 0 || x >= 18446744073709551616.0)
            d.fail(DecodeError::Kind::DataCorrupted, QStringLiteral("number is not a whole number in range"));
        return std::uint64_t(x);
    }
    d.typeMismatch("UInt");
}

} // namespace detail

} // namespace mirovanti
