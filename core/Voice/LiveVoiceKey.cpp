#include "core/Voice/LiveVoiceKey.h"

#include "core/Security/KeychainStore.h"

namespace mirovanti {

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

} // namespace mirovanti
