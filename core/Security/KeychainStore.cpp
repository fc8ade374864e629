/*
 * Converts text values to UTF-8 bytes and back for a keychain backend, and words the failures. A
 * store passes its fixed protection flag to each backend call, so its reads, writes and removals
 * stay on one side. A refused write gets one second attempt if the backend reports that it takes
 * writes again.
 */
#include "core/Security/KeychainStore.h"

#include "core/Security/SecurityKeychainBackend.h"

#include <QStringDecoder>

namespace mirovanti {

Json KeychainItem::toJson() const
{
    return Json {{"service", service.toStdString()}, {"account", account.toStdString()}};
}

KeychainItem KeychainItem::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return {keyed.decode<QString>("service"), keyed.decode<QString>("account")};
}

// The detail follows the sentence in brackets: authFailed with "denied" gives "The system keychain
// refused access. (denied)". An empty detail adds nothing.
KeychainStore::Failure KeychainStore::Failure::keychain(qint32 status, const QString& detail)
{
    QString sentence;
    switch (status) {
    case notAvailable:
        sentence = QStringLiteral("The system keychain (Secret Service) is not available.");
        break;
    case authFailed:
        sentence = QStringLiteral("The system keychain refused access.");
        break;
    case interactionNotAllowed:
        sentence = QStringLiteral("The system keychain did not answer in time; it may be locked.");
        break;
    default:
        sentence = QStringLiteral("The system keychain reported an error (status %1).").arg(status);
    }
    if (!detail.isEmpty())
        sentence += QStringLiteral(" (") + detail + QLatin1Char(')');
    return Failure(Kind::keychain, status, sentence);
}

KeychainStore::Failure KeychainStore::Failure::invalidData()
{
    return Failure(Kind::invalidData, 0, QStringLiteral("The system keychain holds a value that is not valid text."));
}

const KeychainStore& KeychainStore::shared()
{
    // Built at the first call; the language makes concurrent first callers wait for the one
    // construction.
    static const KeychainStore store(std::make_shared<SecurityKeychainBackend>(), hasProtectionEntitlements());
    return store;
}

bool KeychainStore::hasProtectionEntitlements()
{
    return false;
}

std::optional<QString> KeychainStore::get(const QString& service, const QString& account) const
{
    const std::optional<QByteArray> bytes = m_backend->read({service, account}, m_protected);
    if (!bytes)
        return std::nullopt;
    // The value is exactly its bytes: a leading byte order mark stays.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder(*bytes);
    // The conversion runs when the result becomes a QString, so the error flag means something
    // only after that line.
    if (decoder.hasError())
        throw Failure::invalidData();
    return text;
}

void KeychainStore::set(const QString& value, const QString& service, const QString& account) const
{
    const QByteArray data = value.toUtf8();
    try {
        m_backend->write(data, {service, account}, m_protected);
    } catch (const Failure& failure) {
        // Invalid data is passed on at once, since waiting cannot cure it. If the second write
        // fails too, its own failure reaches the caller.
        if (failure.kind() != Failure::Kind::keychain || !m_backend->awaitWritable(makingLimit))
            throw;
        m_backend->write(data, {service, account}, m_protected);
    }
}

void KeychainStore::remove(const QString& service, const QString& account) const
{
    m_backend->remove({service, account}, m_protected);
}

} // namespace mirovanti
