/*
 * Keeps typed settings in a JSON file by plugging a reader and a writer into QSettings as a custom
 * format. On loading, readJsonSettings parses the file and fromJson rebuilds the variants; on
 * saving, toJson and writeJsonSettings do the reverse. The accessors pass their key through
 * storedKey on the way in, and keys() undoes that with givenKey, so callers see the keys they
 * gave. The constructor must test an existing file before QSettings opens it, because QSettings
 * could later write over contents it failed to read.
 */
#include "core/Foundation/Defaults.h"

#include "core/Foundation/Json.h"
#include "core/Foundation/SupportFiles.h"
#include "core/Models/AppPaths.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <limits>

namespace mirovanti {

namespace {

// Data has no JSON kind of its own; it travels as a one-key object.
constexpr const char* kDataKey = "$data";

// Picks the JSON kind from the variant's type, recursing into lists and maps. Bytes become a
// one-key object: "hi" is written as {"$data": "aGk="}, which fromJson turns back into bytes.
Json toJson(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong: return value.toLongLong();
    case QMetaType::UInt:
    case QMetaType::ULongLong: return value.toULongLong();
    case QMetaType::Double:
    case QMetaType::Float: return value.toDouble();
    case QMetaType::QByteArray: return Json {{kDataKey, value.toByteArray().toBase64().toStdString()}};
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        Json list = Json::array();
        for (const QVariant& item : value.toList())
            list.push_back(toJson(item));
        return list;
    }
    case QMetaType::QVariantMap: {
        Json object = Json::object();
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            object[it.key().toStdString()] = toJson(it.value());
        return object;
    }
    // An invalid variant becomes null. Any other type is saved as its text, so it reads back from
    // the file as a string.
    default:
        if (!value.isValid())
            return nullptr;
        return value.toString().toStdString();
    }
}

// Reverses toJson, though some types widen on the way: a string list returns as a QVariantList,
// and the parser marks whole numbers without a minus sign as unsigned, so an int 5 returns as a
// ULongLong. The typed readers below allow for that.
QVariant fromJson(const Json& json)
{
    switch (json.type()) {
    case Json::value_t::boolean: return json.get<bool>();
    case Json::value_t::number_integer: return QVariant::fromValue(json.get<qint64>());
    case Json::value_t::number_unsigned: return QVariant::fromValue(json.get<quint64>());
    case Json::value_t::number_float: return json.get<double>();
    case Json::value_t::string: return QString::fromStdString(json.get<std::string>());
    case Json::value_t::array: {
        QVariantList list;
        for (const Json& item : json)
            list.append(fromJson(item));
        return list;
    }
    case Json::value_t::object: {
        // Only an object with this single key and a string under it can be data; with a second key
        // it is an ordinary map. Encoding the bytes again and comparing exposes text that the
        // lenient base64 decoder would otherwise accept by skipping characters.
        if (json.size() == 1 && json.contains(kDataKey) && json[kDataKey].is_string()) {
            const QByteArray text = QByteArray::fromStdString(json[kDataKey].get<std::string>());
            const QByteArray data = QByteArray::fromBase64(text);
            // Text that is no base64 of any data stays as it was, for its store to keep aside.
            if (data.toBase64() == text)
                return data;
        }
        QVariantMap map;
        for (auto it = json.begin(); it != json.end(); ++it)
            map.insert(QString::fromStdString(it.key()), fromJson(it.value()));
        return map;
    }
    default: return {};
    }
}

bool readJsonSettings(QIODevice& device, QSettings::SettingsMap& map)
{
    // A file of ours is never blank: a blank one lost what it held.
    const QByteArray bytes = device.readAll();
    if (bytes.trimmed().isEmpty())
        return false;
    // With exceptions switched off, broken JSON gives a discarded value, which is no object, so
    // the next test refuses it together with arrays and bare scalars.
    const Json json = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!json.is_object())
        return false;
    for (auto it = json.begin(); it != json.end(); ++it)
        map.insert(QString::fromStdString(it.key()), fromJson(it.value()));
    return true;
}

bool writeJsonSettings(QIODevice& device, const QSettings::SettingsMap& map)
{
    Json object = Json::object();
    for (auto it = map.begin(); it != map.end(); ++it)
        object[it.key().toStdString()] = toJson(it.value());
    return device.write(dumpJsonPretty(object) + '\n') >= 0;
}

QSettings::Format jsonFormat()
{
    // Registration happens once, on the first call; later calls reuse the value instead of taking
    // up another of QSettings' custom format slots.
    static const QSettings::Format format
        = QSettings::registerFormat(QStringLiteral("json"), readJsonSettings, writeJsonSettings);
    return format;
}

// QSettings turns "\\" into "/", collapses "//" and drops a leading or trailing
// "/" in a key. Such a key, and one holding the escape sign "%", is stored
// with "%", "\\" and "/" percent-encoded; every other key is stored as it is.
QString storedKey(const QString& key)
{
    // A single inner "/" is left alone, so "a/b" is stored unchanged while "a//b" becomes
    // "a%2F%2Fb". "%" counts as altered so that a key which already looks encoded cannot be
    // confused with an encoded one.
    const bool altered = key.contains(u'\\') || key.contains(QStringLiteral("//")) || key.startsWith(u'/')
        || key.endsWith(u'/') || key.contains(u'%');
    if (!altered)
        return key;
    QString out;
    for (const QChar c : key) {
        if (c == u'%')
            out += QStringLiteral("%25");
        else if (c == u'\\')
            out += QStringLiteral("%5C");
        else if (c == u'/')
            out += QStringLiteral("%2F");
        else
            out += c;
    }
    return out;
}

QString givenKey(QString stored)
{
    if (!stored.contains(u'%'))
        return stored;
    // "%25" must be decoded last. The key "%2F" is stored as "%252F"; decoding "%25" first would
    // make it "%2F" and the next step would turn that into "/".
    return stored.replace(QStringLiteral("%2F"), QStringLiteral("/"))
        .replace(QStringLiteral("%5C"), QStringLiteral("\\"))
        .replace(QStringLiteral("%25"), QStringLiteral("%"));
}

} // namespace

Defaults& Defaults::standard()
{
    // Built on the first call and shared from then on, so the file is checked and opened at that
    // moment.
    static Defaults defaults(AppPaths::bundleID());
    return defaults;
}

QString Defaults::domainPath(const QString& domain)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') + domain
        + QStringLiteral(".json");
}

bool Defaults::domainExists(const QString& domain) { return QFile::exists(domainPath(domain)); }

Defaults::Defaults(const QString& domain)
{
    const QString path = domainPath(domain);
    // QSettings would replace a file it cannot read; keep it aside instead.
    if (QFile::exists(path)) {
        // The bytes are read once and parsed into a throwaway map, using the same reader QSettings
        // will use, so both agree on what is readable.
        std::optional<QByteArray> bytes = readRegularFile(path);
        QBuffer stored(bytes ? &*bytes : nullptr);
        QSettings::SettingsMap probe;
        // The order matters: without bytes the buffer has no array behind it, and the first test
        // stops before it is opened.
        if (!bytes || !stored.open(QIODevice::ReadOnly) || !readJsonSettings(stored, probe))
            unreadableFile = setAsideUnreadable(path, QStringLiteral("user defaults"));
    }
    makeSupportFolder(QFileInfo(path).absolutePath());
    m_settings = std::make_unique<QSettings>(path, jsonFormat());
}

Defaults::~Defaults() = default;

bool Defaults::contains(const QString& key) const { return m_settings->contains(storedKey(key)); }

QVariant Defaults::value(const QString& key, const QVariant& fallback) const
{
    return m_settings->value(storedKey(key), fallback);
}

bool Defaults::boolValue(const QString& key, bool fallback) const
{
    // Converts whatever is stored with toBool, unlike storedBool, which accepts a real boolean
    // only. The fallback applies just when the variant is invalid.
    const QVariant v = m_settings->value(storedKey(key));
    return v.isValid() ? v.toBool() : fallback;
}

std::optional<bool> Defaults::storedBool(const QString& key) const
{
    const QVariant v = m_settings->value(storedKey(key));
    return v.typeId() == QMetaType::Bool ? std::optional(v.toBool()) : std::nullopt;
}

std::optional<qint64> Defaults::storedInteger(const QString& key) const
{
    const QVariant v = m_settings->value(storedKey(key));
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt: return v.toLongLong();
    case QMetaType::ULongLong:
        // Non-negative numbers arrive from the file as unsigned, so this case is the usual one; a
        // value above the qint64 maximum reads as missing instead of wrapping to a negative.
        if (v.toULongLong() <= quint64(std::numeric_limits<qint64>::max()))
            return v.toLongLong();
        break;
    default: break;
    }
    return std::nullopt;
}

std::optional<double> Defaults::storedDouble(const QString& key) const
{
    const QVariant v = m_settings->value(storedKey(key));
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: return v.toDouble();
    default: return std::nullopt;
    }
}

std::optional<QString> Defaults::storedString(const QString& key) const
{
    const QVariant v = m_settings->value(storedKey(key));
    return v.typeId() == QMetaType::QString ? std::optional(v.toString()) : std::nullopt;
}

std::optional<QVariantMap> Defaults::storedStringMap(const QString& key) const
{
    const QVariant v = m_settings->value(storedKey(key));
    if (v.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    QVariantMap map = v.toMap();
    // One value that is not a text rejects the whole map; an empty map passes.
    for (const QVariant& item : std::as_const(map))
        if (item.typeId() != QMetaType::QString)
            return std::nullopt;
    return map;
}

QStringList Defaults::keys() const
{
    QStringList keys = m_settings->allKeys();
    for (QString& key : keys)
        key = givenKey(key);
    return keys;
}

void Defaults::setValue(const QString& key, const QVariant& value) { m_settings->setValue(storedKey(key), value); }

void Defaults::remove(const QString& key) { m_settings->remove(storedKey(key)); }

void Defaults::sync() { m_settings->sync(); }

} // namespace mirovanti
