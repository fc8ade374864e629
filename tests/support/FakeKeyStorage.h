#pragma once

// A Gemini key storage in memory, safe to read from the thread pool; it can
// be told to fail as an unreadable keychain does.

#include "core/Security/KeychainStore.h"
#include "core/Voice/LiveVoiceKey.h"

#include <mutex>
#include <optional>

namespace mirovanti::test {

class FakeKeyStorage : public LiveVoiceKeyStorage {
public:
    explicit FakeKeyStorage(std::optional<QString> key = std::nullopt) : m_key(std::move(key)) {}

    std::optional<QString> get() const override
    {
        std::lock_guard guard(m_mutex);
        ++m_reads;
        if (m_fails)
            throw KeychainStore::Failure::keychain(KeychainStore::Failure::interactionNotAllowed);
        return m_key;
    }
    void set(const QString& key) const override
    {
        std::lock_guard guard(m_mutex);
        m_key = key;
    }
    void remove() const override
    {
        std::lock_guard guard(m_mutex);
        m_key.reset();
    }
    void setFails(bool fails)
    {
        std::lock_guard guard(m_mutex);
        m_fails = fails;
    }
    int reads() const
    {
        std::lock_guard guard(m_mutex);
        return m_reads;
    }

private:
    mutable std::mutex m_mutex;
    mutable std::optional<QString> m_key;
    mutable int m_reads = 0;
    bool m_fails = false;
};

} // namespace mirovanti::test
