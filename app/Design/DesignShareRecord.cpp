/*
 * Keeps a share's record in two places: the plain fields in a JSON file and the token in the
 * keychain, or in process memory where no keychain service answers. Both are found through a name
 * derived from the root's path. Saving stores the token before the file, and removing deletes the
 * file before the token, so an interrupted step leaves no file that passes for a complete share.
 * Loading joins the two again and yields nothing unless both parts are there.
 */
#include "app/Design/DesignShareRecord.h"

#include "core/Foundation/Json.h"
#include "core/Foundation/SupportFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>

namespace mirovanti {

namespace {

Q_LOGGING_CATEGORY(shareStoreLog, "mirovanti.design.share")

QString dateText(const QDateTime& date)
{
    return date.toUTC().toString(Qt::ISODate); // to the second, with "Z"
}

// Tokens saved while no keychain service answers, by record file, for the life
// of the process: kept until quit like the other secrets.
QHash<QString, QString>& heldShareTokens()
{
    // Shared by all stores in the process and keyed by the full record path, so stores with
    // different directories do not mix their tokens.
    static QHash<QString, QString> held;
    return held;
}

// Separates an absent service, for which the token is held in memory, from other keychain
// failures, which save passes on to its caller.
bool noKeychainService(const KeychainStore::Failure& failure)
{
    return failure.kind() == KeychainStore::Failure::Kind::keychain
        && failure.status() == KeychainStore::Failure::notAvailable;
}

std::optional<QString> text(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

DesignShareStore::DesignShareStore(QString directory, KeychainStore keychain)
    : m_directory(std::move(directory))
    , m_keychain(std::move(keychain))
{
}

// The same name serves as file name and keychain account, ".json" included. Changing how it is
// formed would leave existing records and tokens unfound.
QString DesignShareStore::account(const QString& root) const
{
    const QString standardized = QDir::cleanPath(QFileInfo(root).absoluteFilePath());
    const QByteArray hash = QCryptographicHash::hash(standardized.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QString::fromLatin1(hash.left(24)) + QStringLiteral(".json");
}

QString DesignShareStore::file(const QString& root) const
{
    return QDir(m_directory).filePath(account(root));
}

// Leaves the token out on purpose. Mode 0600 lets only the owner read and write the file, and
// lastUploadAt is omitted until there has been an upload.
void DesignShareStore::write(const DesignShareRecord& record, const QString& path) const
{
    if (!makePrivateFolder(m_directory))
        throw Error(QStringLiteral("Could not create the folder %1.").arg(m_directory));
    Json object = {{"slug", record.slug.toStdString()},
                   {"url", record.url.toStdString()},
                   {"uploadedAssets", Json::array()}};
    for (const QString& file : record.uploadedAssets)
        object["uploadedAssets"].push_back(file.toStdString());
    if (record.lastUploadAt)
        object["lastUploadAt"] = dateText(*record.lastUploadAt).toStdString();
    writeSupportFile(path, dumpJsonPretty(object), 0600);
}

void DesignShareStore::save(const DesignShareRecord& record, const QString& root) const
{
    // The credential first: a file without its token counts as no share.
    try {
        m_keychain.set(record.token, keychainService, account(root));
        // An older held token has to go, because load prefers a held one to the keychain's.
        heldShareTokens().remove(file(root));
    } catch (const KeychainStore::Failure& failure) {
        if (!noKeychainService(failure))
            throw;
        heldShareTokens().insert(file(root), record.token);
    }
    write(record, file(root));
}

void DesignShareStore::remove(const QString& root) const
{
    // Without the file, load finds no share, even if removing the token fails below.
    QFile::remove(file(root));
    heldShareTokens().remove(file(root));
    try {
        m_keychain.remove(keychainService, account(root));
    } catch (const KeychainStore::Failure& failure) {
        // An absent service is not worth a warning: the token was then held in memory and is
        // already gone.
        if (!noKeychainService(failure))
            qCWarning(shareStoreLog).noquote() << "Could not remove a share token:" << failure.message();
    } catch (const Error& error) {
        qCWarning(shareStoreLog).noquote() << "Could not remove a share token:" << error.message();
    }
}

std::optional<DesignShareRecord> DesignShareStore::load(const QString& root) const
{
    const QString path = file(root);
    const std::optional<QByteArray> read = readRegularFile(path);
    if (!read)
        return std::nullopt;
    const QByteArray& bytes = *read;
    const Json object = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!object.is_object())
        return std::nullopt;
    DesignShareRecord record;
    const auto slug = text(object, "slug");
    const auto url = text(object, "url");
    // The key is checked first because indexing a constant JSON object with an absent key is
    // undefined. An empty list is fine, an absent one rejects the record.
    const auto uploaded = object.contains("uploadedAssets") ? stringArray(object["uploadedAssets"]) : std::nullopt;
    if (!slug || !url || !uploaded)
        return std::nullopt;
    record.slug = *slug;
    record.url = *url;
    record.uploadedAssets = *uploaded;
    // The date may be absent, but one that is present and does not parse rejects the whole record.
    if (const auto date = text(object, "lastUploadAt")) {
        const auto parsed = parseInternetDate(*date);
        if (!parsed)
            return std::nullopt;
        record.lastUploadAt = *parsed;
    }
    try {
        if (const auto stored = text(object, "token")) {
            // An older file kept the token itself: it moves to the keychain.
            record.token = *stored;
            // The keychain comes first: if storing the token throws, the rewrite is not reached
            // and the file still has it.
            m_keychain.set(record.token, keychainService, account(root));
            write(record, path);
            return record;
        }
        // A held token is used without asking the keychain, which had no service when it was
        // saved.
        if (const auto held = heldShareTokens().constFind(path); held != heldShareTokens().constEnd()) {
            record.token = *held;
            return record;
        }
        const auto token = m_keychain.get(keychainService, account(root));
        if (!token)
            return std::nullopt;
        record.token = *token;
    } catch (const Error& error) {
        qCWarning(shareStoreLog).noquote() << "Could not read the share of" << root << "-" << error.message();
        return std::nullopt;
    }
    return record;
}

} // namespace mirovanti
