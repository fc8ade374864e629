#pragma once

// The person's Gemini API key, the one secret live voice needs. Kept only in
// the keychain, never shown again once saved and never logged; what leaves
// this computer is a token minted with it. Any thread: the store locks.

#include <QMutex>
#include <QString>
#include <optional>

namespace mirovanti {

class KeychainStore;

class LiveVoiceKeyStorage {
public:
    virtual ~LiveVoiceKeyStorage() = default;
    // The saved key; none when none is saved. Throws KeychainStore::Failure.
    virtual std::optional<QString> get() const = 0;
    // Saves the key, replacing a saved one. Throws KeychainStore::Failure.
    virtual void set(const QString& key) const = 0;
    // Removes the saved key; none saved is no error. Throws KeychainStore::Failure.
    virtual void remove() const = 0;
    // The saved key lives only in this process: no keychain answered.
    virtual bool keptOnlyUntilQuit() const { return false; }
};

// One generic-password item with text data.
class KeychainSecret : public LiveVoiceKeyStorage {
public:
    KeychainSecret(QString service, QString account, const KeychainStore& store);
    std::optional<QString> get() const override;
    void set(const QString& key) const override;
    void remove() const override;

    QString service;
    QString account;
    const KeychainStore& store;
};

// The key at its fixed place: service "Mirovanti.LiveVoice", account
// "GeminiAPIKey". Where no keychain service answers, as the other secrets it
// is kept in memory until the program quits: none is saved at the start.
class LiveVoiceKey : public LiveVoiceKeyStorage {
public:
    static inline const QString service = QStringLiteral("Mirovanti.LiveVoice");
    static inline const QString account = QStringLiteral("GeminiAPIKey");

    // In the program's keychain.
    LiveVoiceKey();
    explicit LiveVoiceKey(const KeychainStore& store);
    std::optional<QString> get() const override;
    void set(const QString& key) const override;
    void remove() const override;
    bool keptOnlyUntilQuit() const override;

    KeychainSecret secret;
};

// Whether a key is saved in one store, as this program last read or wrote it
// there: the keychain is read once, when first asked (a caller meanwhile
// waits for that read), and every read, save and removal through a
// LiveVoiceKey of that store renews it while this lives. A key changed
// outside the program shows after its next start; a keychain that does not
// answer counts as none. Any thread.
class LiveVoiceKeyPresence {
public:
    explicit LiveVoiceKeyPresence(const KeychainStore& store);
    ~LiveVoiceKeyPresence();
    LiveVoiceKeyPresence(const LiveVoiceKeyPresence&) = delete;
    LiveVoiceKeyPresence& operator=(const LiveVoiceKeyPresence&) = delete;

    bool isSaved();
    // What isSaved() would answer, without waiting for its first read:
    // none until that read is done. Any thread.
    std::optional<bool> known() const;

    // Called by LiveVoiceKey: what it read or wrote in the store.
    static void note(const KeychainStore& store, bool saved);

private:
    const KeychainStore& m_store;
    QMutex m_reading;
    std::optional<bool> m_saved;
};

} // namespace mirovanti
