#pragma once

#include "core/Security/KeychainStore.h"

#include <chrono>

namespace mirovanti {

// The keychain of this system: the desktop's Secret Service over D-Bus, through
// qtkeychain (items are written as binary, so rewriting one always replaces it).
// Every request runs on one process-wide keychain thread, one at a time, and
// waits for its answer no longer than the time limit: a locked or missing
// Secret Service gives a Failure, never a hang. While a request that ran out
// of time is still unanswered, later ones fail at once.
//
// There is one keychain here, the login keychain; the data-protection keychain
// does not exist, so a protected item is always absent and cannot be written.
class SecurityKeychainBackend final : public KeychainBackend {
public:
    static constexpr std::chrono::milliseconds defaultTimeLimit {10000};

    explicit SecurityKeychainBackend(std::chrono::milliseconds timeLimit = defaultTimeLimit)
        : m_timeLimit(timeLimit)
    {
    }

    std::vector<KeychainItem> items(const QString& service, bool protected_) override;
    std::optional<QByteArray> read(const KeychainItem& item, bool protected_) override;
    void write(const QByteArray& data, const KeychainItem& item, bool protected_) override;
    void remove(const KeychainItem& item, bool protected_) override;
    // Until every earlier request is answered and the default collection is
    // there and unlocked.
    bool awaitWritable(std::chrono::milliseconds limit) override;

private:
    std::chrono::milliseconds m_timeLimit;
};

} // namespace mirovanti
