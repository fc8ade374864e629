/*
 * Keeps the list of paired phones in memory and writes the whole list to its file after a change.
 * The constructor loads it once; from then on the file is only written, and memory answers devices
 * and isValid. mint, isValid and revoke hold the lock across both the change and save, so the file
 * follows the order of the changes.
 */
#include "core/Phone/PhoneDevices.h"

#include "core/Foundation/Error.h"
#include "core/Foundation/SupportFiles.h"
#include "core/Phone/CallCrypto.h"
#include "core/Phone/CallWorker.h"
#include "core/Phone/SecureRandom.h"

#include <QFile>
#include <QFileInfo>

namespace mirovanti {

PhoneDevices::PhoneDevices(QString path, Clock now)
    : m_path(std::move(path))
    , m_now(std::move(now))
{
    if (!QFile::exists(m_path))
        return;
    const std::optional<QByteArray> bytes = readRegularFile(m_path);
    if (!bytes) {
        setAsideUnreadable(m_path, QStringLiteral("paired phones"));
        return;
    }
    // Stays null when parsing throws, so broken JSON and valid JSON that is not an array take the
    // same way out below.
    Json list;
    try {
        list = Json::parse(bytes->toStdString());
    } catch (const Json::exception&) {
    }
    if (!list.is_array()) {
        // Set aside before a save writes over it.
        setAsideUnreadable(m_path, QStringLiteral("paired phones"));
        return;
    }
    for (const Json& element : list) {
        // Decoded one by one, so a single bad record does not cost the user the other phones.
        try {
            m_stored.push_back(Device::fromJson(JsonDecoder(element)));
        } catch (const DecodeError& error) {
            qWarning("A paired phone could not be read and is skipped: %s", qUtf8Printable(error.message()));
        }
    }
}

std::vector<PhoneDevices::Device> PhoneDevices::devices() const
{
    std::lock_guard guard(m_lock);
    return m_stored;
}

PhoneDevices::Device PhoneDevices::mint(const QString& deviceName, const std::optional<QString>& linkedEmail)
{
    Device device;
    device.id = QUuid::createUuid();
    device.name = deviceName;
    device.token = secureRandomToken();
    device.pairedAt = m_now();
    device.callKey = QString::fromLatin1(CallCrypto::randomKey().toBase64());
    device.deviceSecret = secureRandomToken();
    device.linkedEmail = linkedEmail;
    // The record is complete before the lock is taken, so key generation does not hold up other
    // threads.
    std::lock_guard guard(m_lock);
    m_stored.push_back(device);
    save();
    return device;
}

bool PhoneDevices::isValid(const QString& token)
{
    std::lock_guard guard(m_lock);
    // fromJson accepts a record without a token, so a stored token may be empty. Without this test
    // an empty token would match that phone.
    if (token.isEmpty() || m_stored.empty())
        return false;
    const QByteArray given = token.toUtf8();
    Device* match = nullptr;
    for (Device& device : m_stored) {
        const QByteArray stored = device.token.toUtf8();
        if (stored.size() != given.size())
            continue;
        unsigned char difference = 0;
        // Differences are gathered with OR and the loop runs to the end, so the time taken does
        // not show how many leading bytes were right.
        for (qsizetype i = 0; i < given.size(); ++i)
            difference |= static_cast<unsigned char>(given[i] ^ stored[i]);
        if (difference == 0)
            match = &device;
    }
    if (!match)
        return false;
    // The clock runs under the lock here, so one that calls back into this object would deadlock:
    // std::mutex cannot be locked twice by a thread.
    const QDateTime now = m_now();
    // Limits disk writes to one a minute per phone: last seen at 12:00:00, a call at 12:00:59
    // writes nothing and one at 12:01:00 does. A clock set back gives a negative age and no write.
    if (!match->lastSeen || match->lastSeen->secsTo(now) >= 60) {
        match->lastSeen = now;
        save();
    }
    return true;
}

void PhoneDevices::revoke(const QUuid& id)
{
    std::lock_guard guard(m_lock);
    std::erase_if(m_stored, [&](const Device& device) { return device.id == id; });
    save();
}

Json PhoneDevices::credentials(const Device& device, const QString& worker)
{
    const QString trimmed = worker.trimmed();
    return {
        { "token", device.token.toStdString() },
        { "push", { { "service", "none" } } },
        { "call",
            {
                { "worker", (trimmed.isEmpty() ? defaultCallWorkerURL : trimmed).toStdString() },
                { "device", uuidText(device.id).toStdString() },
                { "deviceSecret", device.deviceSecret.value_or(QString()).toStdString() },
                { "callKey", device.callKey.value_or(QString()).toStdString() },
            } },
    };
}

void PhoneDevices::save()
{
    // The caller must hold m_lock, as m_stored is read here. A failure is logged and not thrown,
    // so the change stands in memory either way.
    try {
        if (!makePrivateFolder(QFileInfo(m_path).path()))
            throw Error(QStringLiteral("the folder cannot be made"));
        Json list = Json::array();
        for (const Device& device : m_stored)
            list.push_back(device.toJson());
        writeSupportFile(m_path, QByteArray::fromStdString(list.dump()), 0600);
    } catch (const std::exception& error) {
        qWarning("Could not save phone devices: %s", error.what());
    }
}

} // namespace mirovanti
