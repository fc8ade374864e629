#include "app/Remote/PhoneAuth.h"

#include <QByteArray>
#include <algorithm>
#include <openssl/crypto.h>
#include <openssl/rand.h>

namespace mirovanti {

namespace {

QByteArray secureRandomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), count) != 1)
        qFatal("Mirovanti: the system's random source failed");
    return bytes;
}

QString randomToken()
{
    return QString::fromLatin1(secureRandomBytes(32).toHex());
}

// Lengths first, then every byte, with no early exit.
bool constantTimeEquals(const QString& a, const QString& b)
{
    const QByteArray left = a.toUtf8();
    const QByteArray right = b.toUtf8();
    if (left.size() != right.size())
        return false;
    return left.isEmpty() || CRYPTO_memcmp(left.constData(), right.constData(), size_t(left.size())) == 0;
}

} // namespace

PhoneAuth& PhoneAuth::shared()
{
    static PhoneAuth auth;
    return auth;
}

PhoneAuth::PhoneAuth(QObject* parent)
    : QObject(parent)
{
    m_expiry.setSingleShot(true);
    m_expiry.setInterval(codeSeconds * 1000);
    connect(&m_expiry, &QTimer::timeout, this, &PhoneAuth::cancelPairing);
}

QString PhoneAuth::beginPairing()
{
    const QByteArray bytes = secureRandomBytes(4);
    const quint32 number = (quint32(quint8(bytes[0])) << 24) | (quint32(quint8(bytes[1])) << 16)
                           | (quint32(quint8(bytes[2])) << 8) | quint32(quint8(bytes[3]));
    m_pairingCode = QStringLiteral("%1").arg(number % 1000000, 6, 10, QLatin1Char('0'));
    m_pairingExpires = QDateTime::currentDateTimeUtc().addSecs(codeSeconds);
    m_wrongCodes = 0;
    m_expiry.start();
    Q_EMIT pairingChanged();
    return *m_pairingCode;
}

void PhoneAuth::cancelPairing()
{
    m_expiry.stop();
    const bool was = m_pairingCode.has_value();
    m_pairingCode.reset();
    m_pairingExpires.reset();
    if (was)
        Q_EMIT pairingChanged();
}

std::optional<PhoneAuth::Device> PhoneAuth::redeem(const QString& code, const QString& deviceName)
{
    if (!m_pairingCode || !m_pairingExpires || *m_pairingExpires <= QDateTime::currentDateTimeUtc())
        return std::nullopt;
    if (!constantTimeEquals(code, *m_pairingCode)) {
        // Six digits are a million guesses: a few wrong ones end the pairing.
        if (++m_wrongCodes >= wrongCodesAllowed)
            cancelPairing();
        return std::nullopt;
    }
    cancelPairing();
    return mint(deviceName);
}

PhoneAuth::Device PhoneAuth::mint(const QString& deviceName, const std::optional<QString>& linkedEmail)
{
    Device device;
    device.id = QUuid::createUuid();
    device.name = deviceName.isEmpty() ? QStringLiteral("iPhone") : deviceName;
    device.token = randomToken();
    device.pairedAt = QDateTime::currentDateTimeUtc();
    device.callKey = QString::fromLatin1(secureRandomBytes(32).toBase64());
    device.deviceSecret = randomToken();
    device.linkedEmail = linkedEmail;
    std::vector<Device> devices = m_devices;
    devices.push_back(device);
    setDevices(devices);
    return device;
}

bool PhoneAuth::isValid(const QString& token)
{
    return deviceFor(token).has_value();
}

std::optional<QUuid> PhoneAuth::deviceFor(const QString& token)
{
    if (token.isEmpty())
        return std::nullopt;
    const auto match = std::find_if(m_devices.begin(), m_devices.end(),
        [&](const Device& device) { return constantTimeEquals(device.token, token); });
    if (match == m_devices.end())
        return std::nullopt;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (!match->lastSeen || match->lastSeen->secsTo(now) > 60) {
        match->lastSeen = now;
        Q_EMIT changed();
    }
    return match->id;
}

void PhoneAuth::revoke(const QUuid& given)
{
    // The caller may pass a device's own id, which the new list replaces.
    const QUuid id = given;
    std::vector<Device> kept = m_devices;
    std::erase_if(kept, [&](const Device& device) { return device.id == id; });
    const bool gone = kept.size() != m_devices.size();
    setDevices(kept);
    if (gone)
        Q_EMIT revoked(id);
}

void PhoneAuth::setDevices(const std::vector<Device>& devices)
{
    if (devices == m_devices)
        return;
    m_devices = devices;
    Q_EMIT changed();
}

} // namespace mirovanti
