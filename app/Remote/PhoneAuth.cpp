/*
 * Pairs phones by a short-lived code and judges the tokens their requests carry. Changes to the
 * list of phones go through setDevices, which saves it, publishes a snapshot for other threads and
 * then signals. Keychain calls run as jobs on one serial queue and send their results back to the
 * application's thread as queued calls, where the members are updated. At start, load reads the
 * list first and the secrets afterwards; until those have arrived, an empty token means "not read
 * yet" rather than "lost".
 */
#include "app/Remote/PhoneAuth.h"

#include "app/Remote/PhoneCaller.h"
#include "core/Foundation/Defaults.h"
#include "core/Foundation/SerialQueue.h"
#include "core/Phone/CallCrypto.h"
#include "core/Phone/SecureRandom.h"
#include "core/Remote/PhoneLog.h"
#include "core/Security/KeychainStore.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QHash>
#include <QPointer>
#include <algorithm>
#include <openssl/crypto.h>

namespace mirovanti {

namespace {

// load pairs these with its slots by position, so the order must stay the same in both places, and
// its loop counts to three. revoke deletes by this list, so a secret left out of it would outlive
// its phone.
const char* const secretKeys[] = { "token", "callKey", "deviceSecret" };

// One queue for every keychain call of the store, so a phone's writes and
// deletes land in the order they were asked for, off the GUI thread.
SerialQueue& keychainQueue()
{
    static SerialQueue& queue = SerialQueue::processWide(QStringLiteral("phone.devices.keychain"));
    return queue;
}

QString secretAccount(const QUuid& device, const char* key)
{
    return uuidText(device) + QLatin1Char('.') + QLatin1String(key);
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

QString tokenDigest(const QString& token)
{
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

struct Secrets {
    std::optional<QString> token;
    std::optional<QString> callKey;
    std::optional<QString> deviceSecret;
};

} // namespace

PhoneAuth& PhoneAuth::shared()
{
    static PhoneAuth auth({ .defaults = &Defaults::standard(),
        .keychain = &KeychainStore::shared(),
        .unregister = [](const Device& device) { PhoneCaller::shared().unregisterDevice(device); } });
    return auth;
}

PhoneAuth::PhoneAuth(QObject* parent)
    : PhoneAuth(Services {}, parent)
{
}

PhoneAuth::PhoneAuth(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    // The timer takes the code off show after 300 seconds; redeem compares the deadline itself as
    // well, because a timer may fire late.
    m_expiry.setSingleShot(true);
    m_expiry.setInterval(codeSeconds * 1000);
    connect(&m_expiry, &QTimer::timeout, this, &PhoneAuth::cancelPairing);
    load();
}

QString PhoneAuth::codeOf(quint32 random)
{
    // The remainder keeps the last six decimal digits and the fill restores leading zeros: 1000042
    // leaves 42, shown as "000042".
    return QStringLiteral("%1").arg(random % 1000000, 6, 10, QLatin1Char('0'));
}

QString PhoneAuth::beginPairing()
{
    const QByteArray bytes = secureRandomBytes(4);
    // Each byte goes through quint8 first, since a negative char would spread its sign over the
    // higher bits. The bytes 00 0F 42 6A make 1000042.
    const quint32 number = (quint32(quint8(bytes[0])) << 24) | (quint32(quint8(bytes[1])) << 16)
        | (quint32(quint8(bytes[2])) << 8) | quint32(quint8(bytes[3]));
    m_pairingCode = codeOf(number);
    m_pairingExpires = m_services.now().addSecs(codeSeconds);
    m_wrongCodes = 0;
    m_endedByWrongCodes = false;
    m_codeShows = true;
    // Starting a running timer restarts it, so a replacement code gets its full time.
    m_expiry.start();
    Q_EMIT pairingChanged();
    return *m_pairingCode;
}

void PhoneAuth::cancelPairing()
{
    m_expiry.stop();
    // Signals only when a code was there, so repeated calls stay quiet. m_endedByWrongCodes is
    // left alone here and holds until the next beginPairing.
    const bool was = m_pairingCode.has_value();
    m_pairingCode.reset();
    m_pairingExpires.reset();
    m_codeShows = false;
    if (was)
        Q_EMIT pairingChanged();
}

std::optional<PhoneAuth::Device> PhoneAuth::redeem(const QString& code, const QString& deviceName)
{
    if (!m_pairingCode || !m_pairingExpires || *m_pairingExpires <= m_services.now())
        return std::nullopt;
    if (!constantTimeEquals(code, *m_pairingCode)) {
        // Six digits are a million guesses: a few wrong ones end the pairing.
        if (++m_wrongCodes >= wrongCodesAllowed) {
            PhoneLog::write(QStringLiteral("pairing cancelled after %1 wrong codes").arg(wrongCodesAllowed));
            // Set before the code is taken down, so that listeners to pairingChanged, and threads
            // that see no code showing, already find the reason.
            m_endedByWrongCodes = true;
            cancelPairing();
        }
        return std::nullopt;
    }
    // Ends the pairing before the phone is made, so the code works once and listeners to the
    // changed signal from mint no longer find it.
    cancelPairing();
    return mint(deviceName);
}

PhoneAuth::Device PhoneAuth::mint(const QString& deviceName, const std::optional<QString>& linkedEmail)
{
    Device device;
    device.id = QUuid::createUuid();
    device.name = deviceName.isEmpty() ? QStringLiteral("iPhone") : deviceName;
    device.token = secureRandomToken();
    device.pairedAt = m_services.now();
    device.callKey = QString::fromLatin1(CallCrypto::randomKey().toBase64());
    device.deviceSecret = secureRandomToken();
    device.linkedEmail = linkedEmail;
    // This only queues the write. Its outcome returns through the event loop, by which time
    // setDevices has listed the phone.
    writeSecrets(device);
    // Works on a copy because setDevices compares the new list with m_devices; a phone appended in
    // place would look like no change and be neither saved nor published.
    std::vector<Device> devices = m_devices;
    devices.push_back(device);
    setDevices(devices);
    return device;
}

bool PhoneAuth::forgotAPhone() const
{
    // Before loading ends, an empty token may simply not have been read, so nothing counts as
    // forgotten yet.
    return m_loaded && std::any_of(m_devices.cbegin(), m_devices.cend(), [](const Device& device) {
        return device.token.isEmpty();
    });
}

bool PhoneAuth::isValid(const QString& token)
{
    return deviceFor(token).has_value();
}

std::optional<QUuid> PhoneAuth::deviceFor(const QString& token)
{
    // A phone whose token is unread or lost holds an empty one, and constantTimeEquals finds two
    // empty strings equal, so an empty token would match that phone.
    if (token.isEmpty())
        return std::nullopt;
    const auto match = std::find_if(m_devices.begin(), m_devices.end(),
        [&](const Device& device) { return constantTimeEquals(device.token, token); });
    if (match == m_devices.end())
        return std::nullopt;
    // Copied out before the signal below, as a listener may change m_devices and leave match
    // dangling.
    const QUuid id = match->id;
    const QDateTime now = m_services.now();
    // Limits writes to the defaults: a phone last noted 60 seconds ago is left as it is, one noted
    // 61 seconds ago is updated. The tokens stay the same, so no new snapshot is needed.
    if (!match->lastSeen || match->lastSeen->secsTo(now) > 60) {
        match->lastSeen = now;
        save();
        Q_EMIT changed();
    }
    return id;
}

std::optional<QUuid> PhoneAuth::knownDevice(const QString& token) const
{
    if (token.isEmpty())
        return std::nullopt;
    // The lock covers only the copy of the pointer. The comparisons run without it, on a snapshot
    // that stays alive and unchanged even if publish replaces it meanwhile.
    const std::shared_ptr<const Snapshot> snapshot = [this] {
        const std::lock_guard lock(m_snapshotMutex);
        return m_snapshot;
    }();
    std::optional<QUuid> found;
    // Every token is compared, so the time says nothing of which one matched.
    for (const auto& [known, id] : snapshot->tokens)
        if (constantTimeEquals(known, token) && !found)
            found = id;
    return found;
}

bool PhoneAuth::isForgotten(const QString& token) const
{
    if (token.isEmpty())
        return false;
    const QString digest = tokenDigest(token);
    const std::lock_guard lock(m_snapshotMutex);
    return m_snapshot->forgottenDigests.contains(digest);
}

bool PhoneAuth::tokensRead() const
{
    const std::lock_guard lock(m_snapshotMutex);
    return m_snapshot->loaded;
}

// Builds the snapshot outside the lock and swaps it in whole, so readers see either the old state
// or the new one. A phone without a token contributes its digest instead, but only once loading
// has ended, as its token may still arrive from the keychain.
void PhoneAuth::publish()
{
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->loaded = m_loaded;
    for (const Device& device : m_devices) {
        if (!device.token.isEmpty())
            snapshot->tokens.emplace_back(device.token, device.id);
        else if (m_loaded && m_tokenDigests.contains(device.id))
            snapshot->forgottenDigests.insert(m_tokenDigests.value(device.id));
    }
    const std::lock_guard lock(m_snapshotMutex);
    m_snapshot = std::move(snapshot);
}

void PhoneAuth::revoke(const QUuid& given)
{
    // The caller may pass a device's own id, which the new list replaces.
    const QUuid id = given;
    std::vector<Device> removed;
    std::vector<Device> kept;
    for (const Device& device : m_devices)
        (device.id == id ? removed : kept).push_back(device);
    // Drops the phone from the list and the snapshot first, so its token is already refused when
    // the keychain, the call worker and the listeners to revoked get their turn.
    setDevices(kept);
    // Without defaults writeSecrets stores nothing, so there is nothing to delete either.
    if (const KeychainStore* keychain = m_services.defaults ? m_services.keychain : nullptr) {
        // The job holds its own copies of the store and the phones, so it does not depend on this
        // object still existing. Being queued, it runs after writes asked for earlier.
        keychainQueue().post([keychain = *keychain, removed] {
            for (const Device& device : removed)
                for (const char* key : secretKeys) {
                    // Caught for each key, so one failed deletion does not keep the others from
                    // being tried.
                    try {
                        keychain.remove(keychainService, secretAccount(device.id, key));
                    } catch (const KeychainStore::Failure&) {
                    }
                }
        });
    }
    for (const Device& device : removed)
        m_services.unregister(device);
    if (!removed.empty())
        Q_EMIT revoked(id);
}

void PhoneAuth::flushKeychain()
{
    keychainQueue().drain();
}

void PhoneAuth::setDevices(const std::vector<Device>& devices)
{
    if (devices == m_devices)
        return;
    m_devices = devices;
    // Saving comes before publishing because writeList rebuilds m_tokenDigests, which publish
    // reads.
    save();
    publish();
    Q_EMIT changed();
}

// Queues the write of one phone's secrets and records the outcome on the application's thread. A
// failure returns the phone to m_unsaved, which save works through, and to m_unkept, which makes
// writeList store the token's digest.
void PhoneAuth::writeSecrets(const Device& device)
{
    if (!m_services.defaults || !m_services.keychain)
        return;
    // The job can outlive this object; the pointer then turns null and the outcome is dropped.
    QPointer<PhoneAuth> self(this);
    keychainQueue().post([self, keychain = *m_services.keychain, device] {
        bool kept = true;
        try {
            keychain.set(device.token, keychainService, secretAccount(device.id, "token"));
            for (const auto& [key, value] :
                { std::pair { "callKey", device.callKey }, { "deviceSecret", device.deviceSecret } }) {
                // An absent secret is removed, so an older value under the same account does not
                // come back with the next load.
                if (value)
                    keychain.set(*value, keychainService, secretAccount(device.id, key));
                else
                    keychain.remove(keychainService, secretAccount(device.id, key));
            }
        } catch (const KeychainStore::Failure& failure) {
            // Kept in memory; the next save tries again.
            PhoneLog::write(QStringLiteral("Could not keep a phone's secrets in the keychain: ") + failure.message());
            kept = false;
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, id = device.id, kept] {
                if (!self)
                    return;
                if (!kept)
                    self->m_unsaved.insert(id);
                // The list says whether the token may be lost with this launch.
                const bool listChanges = kept ? self->m_unkept.remove(id) : !self->m_unkept.contains(id);
                if (!kept)
                    self->m_unkept.insert(id);
                if (listChanges) {
                    // Writes the list alone. Calling save here would take the phone out of
                    // m_unsaved and queue its write again at once, over and over while the
                    // keychain keeps failing.
                    self->writeList();
                    self->publish();
                }
            },
            Qt::QueuedConnection);
    });
}

void PhoneAuth::save()
{
    if (!m_services.defaults)
        return;
    // Taking the id out while testing it queues one write per phone; a failed write puts it back
    // for a later save.
    for (const Device& device : m_devices)
        if (m_unsaved.remove(device.id))
            writeSecrets(device);
    writeList();
}

// Stores the list together with the digests still needed. A token whose keychain write failed gets
// a fresh digest, and a phone without a token keeps its earlier one, so the hint to pair again
// survives further restarts. Other phones lose theirs, as m_tokenDigests is replaced by what was
// gathered here.
void PhoneAuth::writeList()
{
    if (!m_services.defaults)
        return;
    QHash<QUuid, QString> digests;
    Json list = Json::array();
    for (const Device& device : m_devices) {
        Json object = device.toJson(false);
        // A digest is no token: it cannot be sent as one.
        if (!device.token.isEmpty() && m_unkept.contains(device.id))
            digests.insert(device.id, tokenDigest(device.token));
        else if (device.token.isEmpty() && m_tokenDigests.contains(device.id))
            digests.insert(device.id, m_tokenDigests.value(device.id));
        if (digests.contains(device.id))
            object["tokenDigest"] = digests.value(device.id).toStdString();
        list.push_back(std::move(object));
    }
    m_tokenDigests = digests;
    m_services.defaults->setValue(defaultsKey, QByteArray::fromStdString(m_keptDevices.appendedTo(std::move(list)).dump()));
}

// Loading is over at once without defaults, without a stored list, with an unreadable list or
// without a keychain. Otherwise m_devices is filled now and the secrets follow from the queue,
// with m_loaded false in between.
void PhoneAuth::load()
{
    if (!m_services.defaults) {
        m_loaded = true;
        publish();
        return;
    }
    Defaults& defaults = *m_services.defaults;
    if (!defaults.contains(defaultsKey)) {
        m_loaded = true;
        publish();
        return;
    }
    const QVariant stored = defaults.value(defaultsKey);
    Json list;
    try {
        if (stored.metaType().id() != QMetaType::QByteArray)
            throw Error(QStringLiteral("not data"));
        list = Json::parse(stored.toByteArray().toStdString());
        if (!list.is_array())
            throw Error(QStringLiteral("not a list"));
    } catch (const std::exception&) {
        // Set aside before any save writes over it.
        const QString aside
            = defaultsKey + QStringLiteral(".unreadable-") + QString::number(m_services.now().toSecsSinceEpoch());
        defaults.setValue(aside, stored);
        unreadableValue = aside;
        PhoneLog::write(QStringLiteral("The paired phones could not be read; kept as ") + aside);
        m_loaded = true;
        publish();
        return;
    }
    const std::vector<Device> devices = m_keptDevices.decode<Device>(list, "a paired phone", [&](const Json& element) {
        Device device = Device::fromJson(JsonDecoder(element));
        if (const auto digest = element.find("tokenDigest"); digest != element.end() && digest->is_string())
            m_tokenDigests.insert(device.id, QString::fromStdString(digest->get<std::string>()));
        return device;
    });
    keptNotice = m_keptDevices.notice(QStringLiteral("paired phone"), QStringLiteral("paired phones"),
                                      QStringLiteral("the settings"));
    if (!keptNotice.isEmpty())
        PhoneLog::write(keptNotice);
    m_devices = devices;
    // Already shows tokens that came with the list, while loaded is still false, so other threads
    // know that an unknown token cannot be judged yet.
    publish();
    // Secrets still in the list move to the keychain with the next save.
    for (const Device& device : m_devices)
        if (!device.token.isEmpty() || device.callKey || device.deviceSecret)
            m_unsaved.insert(device.id);
    if (!m_services.keychain) {
        m_loaded = true;
        publish();
        return;
    }
    QPointer<PhoneAuth> self(this);
    keychainQueue().post([self, keychain = *m_services.keychain, devices] {
        QHash<QUuid, Secrets> found;
        for (const Device& device : devices) {
            Secrets secrets;
            std::optional<QString>* slots[] = { &secrets.token, &secrets.callKey, &secrets.deviceSecret };
            for (int k = 0; k < 3; ++k) {
                // A failed read leaves its slot empty and the remaining secrets are still tried.
                try {
                    *slots[k] = keychain.get(keychainService, secretAccount(device.id, secretKeys[k]));
                } catch (const KeychainStore::Failure& failure) {
                    PhoneLog::write(
                        QStringLiteral("Could not read a phone's secrets from the keychain: ") + failure.message());
                }
            }
            found.insert(device.id, secrets);
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, found] {
                if (!self)
                    return;
                for (Device& device : self->m_devices) {
                    const auto it = found.constFind(device.id);
                    // A phone paired while the keychain was being read is not in the result and
                    // keeps the secrets it was made with.
                    if (it == found.constEnd())
                        continue;
                    // Fills only what is empty, so a secret already in memory wins over the stored
                    // one.
                    if (device.token.isEmpty() && it->token)
                        device.token = *it->token;
                    if (!device.callKey)
                        device.callKey = it->callKey;
                    if (!device.deviceSecret)
                        device.deviceSecret = it->deviceSecret;
                }
                self->m_loaded = true;
                // Follows m_loaded, which publish copies and which decides whether the digests of
                // phones without a token count as forgotten.
                self->publish();
                // Must come after the secrets are filled in: writeSecrets removes the keychain
                // entry of a call key or device secret that is absent in memory.
                if (!self->m_unsaved.isEmpty())
                    self->save();
                Q_EMIT self->changed();
            },
            Qt::QueuedConnection);
    });
}

} // namespace mirovanti
