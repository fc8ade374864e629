#pragma once

#include <QString>
#include <optional>

namespace mirovanti {

class KeychainStore;

// The design service's session token, kept in the keychain (never in the user
// defaults). The account and usage sharing both read it here. Keychain calls
// block: callers make them off the GUI thread. Reading throws
// KeychainStore::Failure; an empty text reads as none.
struct BrisentaSessionToken {
    static inline const QString service = QStringLiteral("Mirovanti.Brisenta");
    static inline const QString account = QStringLiteral("brisentaSessionToken");

    static std::optional<QString> read(const KeychainStore& store);
    static void write(const KeychainStore& store, const QString& token);
    static void remove(const KeychainStore& store);
};

} // namespace mirovanti
