#include "core/Voice/LiveVoiceKey.h"

#include "core/Security/KeychainStore.h"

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
    try {
        return secret.get();
    } catch (const KeychainStore::Failure& failure) {
        // Where no keychain answers nothing outlived the last run, as with the other secrets.
        if (!noKeychainService(failure))
            throw;
        return std::nullopt;
    }
}

void LiveVoiceKey::set(const QString& key) const
{
    try {
        secret.set(key);
    } catch (const KeychainStore::Failure& failure) {
        if (!noKeychainService(failure))
            throw;
        holdLiveVoiceKey(key);
        return;
    }
    holdLiveVoiceKey(std::nullopt);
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
}

bool LiveVoiceKey::keptOnlyUntilQuit() const
{
    HeldLiveVoiceKey& held = heldLiveVoiceKey();
    const QMutexLocker locked(&held.lock);
    return held.key.has_value();
}

} // namespace mirovanti
