/*
 * Converts a design's metadata to and from JSON and makes the names it may carry. The slug method
 * ties the two together: decode accepts a name only if slug gives it back unchanged. The encoded
 * method does not run that check, so a name that skipped slug would be written and then refused on
 * the next read.
 */
#include "core/Design/DesignMetadata.h"

#include "core/Design/WorkDesignCatalog.h"
#include "core/Foundation/Json.h"

#include <QRegularExpression>

namespace mirovanti {

QString DesignMetadata::slug(const QString& name)
{
    const QString lowered = name.trimmed().toLower();
    // Tested after trimming, so " .. " is refused too; the failure carries the name as it was
    // typed.
    if (lowered == QLatin1String(".") || lowered == QLatin1String(".."))
        throw WorkDesignCatalog::Failure::invalidName(name);
    // Without separators the result stays a single path component.
    for (const QChar refused : {QChar(u'/'), QChar(u':'), QChar(u'\\'), QChar(0)})
        if (lowered.contains(refused))
            throw WorkDesignCatalog::Failure::invalidName(name);
    static const QRegularExpression blanks(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    const QString joined = lowered.split(blanks, Qt::SkipEmptyParts).join(QLatin1Char('-'));
    // On Unix a leading dot would hide the folder. ".draft" is refused, while "v1.2" passes.
    if (joined.startsWith(QLatin1Char('.')))
        throw WorkDesignCatalog::Failure::invalidName(name);
    return joined.isEmpty() ? QStringLiteral("untitled") : joined;
}

QByteArray DesignMetadata::encoded() const
{
    // Fractions of a second are cut off, so a time ending in 07.750 comes back as 07 and the
    // decoded value no longer equals the original.
    const auto date = [](const QDateTime& value) { return value.toUTC().toString(Qt::ISODate).toStdString(); };
    const Json json {{"created", date(created)},
                     {"device", device.rawValue().toStdString()},
                     {"id", uuidText(id).toStdString()},
                     {"name", name.toStdString()},
                     {"updated", date(updated)}};
    return dumpJsonPretty(json);
}

DesignMetadata DesignMetadata::decode(const QByteArray& bytes)
{
    const Json json = parseJson(bytes);
    const KeyedDecoder keyed = JsonDecoder(json).keyed();
    const auto date = [&](const char* key) {
        const QString text = keyed.decode<QString>(key);
        const QDateTime value = QDateTime::fromString(text, Qt::ISODate);
        if (!value.isValid())
            keyed.at(key).fail(DecodeError::Kind::DataCorrupted, QStringLiteral("Expected date string to be ISO8601-formatted."));
        return value;
    };
    DesignMetadata metadata;
    metadata.created = date("created");
    const QString device = keyed.decode<QString>("device");
    const std::optional<DesignDevice> known = DesignDevice::fromRawValue(device);
    if (!known)
        keyed.at("device").fail(DecodeError::Kind::DataCorrupted,
                                QStringLiteral("Cannot initialize DesignDevice from invalid String value ") + device);
    metadata.device = *known;
    metadata.id = keyed.decode<QUuid>("id");
    metadata.name = keyed.decode<QString>("name");
    metadata.updated = date("updated");
    // "Home Page" becomes "home-page", and an empty name becomes "untitled"; both differ from the
    // stored name and are refused. A name like "a/b" already throws inside slug.
    if (slug(metadata.name) != metadata.name)
        throw WorkDesignCatalog::Failure::invalidName(metadata.name);
    return metadata;
}

} // namespace mirovanti
