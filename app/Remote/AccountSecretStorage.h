#pragma once

#include "core/Security/KeychainStore.h"

#include <QString>
#include <optional>

namespace mirovanti {

// Named secrets of the desktop account and the services built on it. Every
// operation passes the store's error on; what it means is the holder's call.
class AccountSecretStorage {
public:
    virtual ~AccountSecretStorage() = default;
    // None when nothing is stored under the name.
    virtual std::optional<QString> get(const QString& name) const = 0;
    virtual void set(const QString& value, const QString& name) = 0;
    // Removing a name that holds nothing is no failure.
    virtual void delete_(const QString& name) = 0;
};

// The keychain's: one item of service "Mirovanti.Account" per name. Blocks
// while the keychain answers, so holders call it off the GUI thread.
class AccountKeychain final : public AccountSecretStorage {
public:
    static inline const QString service = QStringLiteral("Mirovanti.Account");

    explicit AccountKeychain(KeychainStore store)
        : m_store(std::move(store))
    {
    }

    std::optional<QString> get(const QString& name) const override { return m_store.get(service, name); }
    void set(const QString& value, const QString& name) override { m_store.set(value, service, name); }
    void delete_(const QString& name) override { m_store.remove(service, name); }

private:
    KeychainStore m_store;
};

} // namespace mirovanti
