#include "core/Voice/LiveVoiceKey.h"

#include "core/Security/KeychainStore.h"

#include <QList>
#include <QMutex>

namespace mirovanti {

namespace {

// The key saved while no keychain service answers, for the life of the process.
struct HeldLiveVoiceKey {
    QMutex lock;
    std::optional<QString> key;
};

HeldLiveVoiceKey& heldLiveVoiceKey()
{
    static HeldLiveVoiceKey held;
    return held;
}

void holdLiveVoiceKey(const std::optional<QString>& key)
{
    HeldLiveVoiceKey& held = heldLiveVoiceKey();
    const QMutexLocker locked(&held.lock);
    held.key = key;
}

// The presences alive, and the lock of their values, held across a first read.
struct LiveVoiceKeyPresences {
    QMutex lock;
    QList<LiveVoiceKeyPresence*> alive;
};

// Never destroyed: a presence held by another static (the phone server's
// routes) goes after it at exit, and takes itself off the list.
LiveVoiceKeyPresences& liveVoiceKeyPresences()
{
    static auto* const presences = new LiveVoiceKeyPresences;
    return *presences;
}

bool noKeychainService(const KeychainStore::Failure& failure)
{
    return failure.kind() == KeychainStore::Failure::Kind::keychain
        && failure.status() == KeychainStore::Failure::notAvailable;
}

} // namespace

KeychainSecret::KeychainSecret(QString service, QString account, const KeychainStore& store)
    : service(std::move(service))
    , account(std::move(account))
    , store(store)
{
}

std::optional<QString> KeychainSecret::get() const { return store.get(service, account); }

void KeychainSecret::set(const QString& key) const { store.set(key, service, account); }

void KeychainSecret::remove() const { store.remove(service, account); }

LiveVoiceKey::LiveVoiceKey()
    : LiveVoiceKey(KeychainStore::shared())
{
}

LiveVoiceKey::LiveVoiceKey(const KeychainStore& store)
    : secret(service, account, store)
{
}

std::optional<QString> LiveVoiceKey::get() const
{
    {
        HeldLiveVoiceKey& held = heldLiveVoiceKey();
        const QMutexLocker locked(&held.lock);
        if (held.key)
            return held.key;
    }
    std::optional<QString> key;
    try {
        key = secret.get();
    } catch (const KeychainStore::Failure& failure) {
        // Where no keychain answers nothing outlived the last run, as with the other secrets.
        if (!noKeychainService(failure))
            throw;
    }
    LiveVoiceKeyPresence::note(secret.store, key && !key->isEmpty());
    return key;
}

void LiveVoiceKey::set(const QString& key) const
{
    try {
        secret.set(key);
    } catch (const KeychainStore::Failure& failure) {
        if (!noKeychainService(failure))
            throw;
        holdLiveVoiceKey(key);
        LiveVoiceKeyPresence::note(secret.store, !key.isEmpty());
        return;
    }
    holdLiveVoiceKey(std::nullopt);
    LiveVoiceKeyPresence::note(secret.store, !key.isEmpty());
}

void LiveVoiceKey::remove() const
{
    holdLiveVoiceKey(std::nullopt);
    try {
        secret.remove();
    } catch (const KeychainStore::Failure& failure) {
        if (!noKeychainService(failure))
            throw;
    }
    LiveVoiceKeyPresence::note(secret.store, false);
}

bool LiveVoiceKey::keptOnlyUntilQuit() const
{
    HeldLiveVoiceKey& held = heldLiveVoiceKey();
    const QMutexLocker locked(&held.lock);
    return held.key.has_value();
}

LiveVoiceKeyPresence::LiveVoiceKeyPresence(const KeychainStore& store)
    : m_store(store)
{
    LiveVoiceKeyPresences& presences = liveVoiceKeyPresences();
    const QMutexLocker locked(&presences.lock);
    presences.alive.append(this);
}

LiveVoiceKeyPresence::~LiveVoiceKeyPresence()
{
    LiveVoiceKeyPresences& presences = liveVoiceKeyPresences();
    const QMutexLocker locked(&presences.lock);
    presences.alive.removeOne(this);
}

bool LiveVoiceKeyPresence::isSaved()
{
    LiveVoiceKeyPresences& presences = liveVoiceKeyPresences();
    // One first read; the others wait for it, not for the values' lock.
    const QMutexLocker reading(&m_reading);
    {
        const QMutexLocker locked(&presences.lock);
        if (m_saved)
            return *m_saved;
    }
    bool saved = false;
    {
        HeldLiveVoiceKey& held = heldLiveVoiceKey();
        const QMutexLocker heldLocked(&held.lock);
        saved = held.key && !held.key->isEmpty();
    }
    if (!saved) {
        try {
            const std::optional<QString> key = m_store.get(LiveVoiceKey::service, LiveVoiceKey::account);
            saved = key && !key->isEmpty();
        } catch (const KeychainStore::Failure&) {
        }
    }
    const QMutexLocker locked(&presences.lock);
    // A save or removal during the read is newer than what it found.
    if (!m_saved)
        m_saved = saved;
    return *m_saved;
}

std::optional<bool> LiveVoiceKeyPresence::known() const
{
    const QMutexLocker locked(&liveVoiceKeyPresences().lock);
    return m_saved;
}

void LiveVoiceKeyPresence::note(const KeychainStore& store, bool saved)
{
    LiveVoiceKeyPresences& presences = liveVoiceKeyPresences();
    const QMutexLocker locked(&presences.lock);
    for (LiveVoiceKeyPresence* presence : std::as_const(presences.alive))
        if (&presence->m_store == &store)
            presence->m_saved = saved;
}

} // namespace mirovanti
