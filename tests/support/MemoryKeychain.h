#pragma once

// A keychain kept in memory, for tests of what is stored where; safe to use
// from the keychain's own thread.

#include "core/Security/KeychainStore.h"

#include <QHash>
#include <atomic>
#include <mutex>
#include <thread>

namespace mirovanti::test {

class MemoryKeychain : public KeychainBackend {
public:
    std::vector<KeychainItem> items(const QString&, bool) override { return {}; }
    std::optional<QByteArray> read(const KeychainItem& item, bool) override
    {
        if (locked)
            throw KeychainStore::Failure::keychain(KeychainStore::Failure::interactionNotAllowed);
        while (held)
            std::this_thread::yield();
        std::lock_guard guard(mutex);
        ++reads;
        return value(item);
    }
    void write(const QByteArray& data, const KeychainItem& item, bool) override
    {
        if (refusesWrites)
            throw KeychainStore::Failure::keychain(KeychainStore::Failure::interactionNotAllowed);
        std::lock_guard guard(mutex);
        values.insert(item, data);
    }
    void remove(const KeychainItem& item, bool) override
    {
        std::lock_guard guard(mutex);
        values.remove(item);
    }
    std::optional<QByteArray> stored(const KeychainItem& item)
    {
        std::lock_guard guard(mutex);
        return value(item);
    }

    std::mutex mutex;
    QHash<KeychainItem, QByteArray> values;
    int reads = 0;
    // Reads fail as those of a locked keychain that does not answer.
    std::atomic<bool> locked {false};
    // Reads wait, as of a keychain still opening, until this is false again.
    std::atomic<bool> held {false};
    // Writes fail as with no Secret Service to keep them.
    std::atomic<bool> refusesWrites {false};

private:
    std::optional<QByteArray> value(const KeychainItem& item) const
    {
        const auto it = values.find(item);
        return it == values.end() ? std::nullopt : std::optional(it.value());
    }
};

} // namespace mirovanti::test
