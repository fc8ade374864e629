#pragma once

#include "core/Security/KeychainStore.h"

#include <QStringList>

namespace mirovanti {

class Defaults;

// Moves the saved keys of three services from the login keychain into the
// data-protection keychain once, or gives them up, and records the decision
// in the user defaults. A store that is not protected has nothing to move.
class KeychainMigration {
public:
    static inline const QString decisionKey = QStringLiteral("keychain.dataProtectionMigration.v1");
    // The item whose copy is under way, as KeychainItem JSON.
    static inline const QString inFlightKey = QStringLiteral("keychain.dataProtectionMigration.v1.inFlight");
    static inline const QStringList services
        = {QStringLiteral("Mirovanti.Account"), QStringLiteral("Mirovanti.LiveVoice"), QStringLiteral("Mirovanti.ProjectCLI")};

    KeychainMigration(KeychainStore store, Defaults& defaults)
        : m_store(std::move(store))
        , m_defaults(defaults)
    {
    }

    const KeychainStore& store() const { return m_store; }

    // The items still to move, in order. Throws KeychainStore::Failure.
    std::vector<KeychainItem> pending() const;
    // Copies every pending item, checks the copy and deletes the original,
    // then records "moved". Stops at the first failure, undecided.
    void move() const;
    // Drops an interrupted copy and records "signInAgain"; the originals stay.
    void signInAgain() const;

private:
    std::optional<KeychainItem> inFlight() const;

    KeychainStore m_store;
    Defaults& m_defaults;
};

} // namespace mirovanti
