#pragma once

// The program's secrets (account tokens, the live voice key, project tool and
// MCP tokens) as generic-password items of the system keychain, addressed by a
// service ("Mirovanti.<feature>") and an account, with text values.

#include "core/Foundation/Error.h"
#include "core/Foundation/Json.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace mirovanti {

// The address of one keychain item.
struct KeychainItem {
    QString service;
    QString account;

    bool operator==(const KeychainItem&) const = default;
    Json toJson() const;
    static KeychainItem fromJson(const JsonDecoder& decoder);
};

inline size_t qHash(const KeychainItem& item, size_t seed = 0)
{
    return qHashMulti(seed, item.service, item.account);
}

// Where the items live. `protected_` chooses the data-protection keychain over
// the login keychain where the platform has both.
class KeychainBackend {
public:
    virtual ~KeychainBackend() = default;
    // Every item of a service, in the order the keychain gives them.
    virtual std::vector<KeychainItem> items(const QString& service, bool protected_) = 0;
    // The value bytes; none when the item is absent.
    virtual std::optional<QByteArray> read(const KeychainItem& item, bool protected_) = 0;
    // Stores the bytes, replacing the value of an existing item.
    virtual void write(const QByteArray& data, const KeychainItem& item, bool protected_) = 0;
    // Deletes the item; an absent one is no error.
    virtual void remove(const KeychainItem& item, bool protected_) = 0;
    // Waits, up to the limit, for a keychain that refused a write while it was
    // still being made (a fresh keyring creating and unlocking its collection)
    // to take writes; false when it does not, or when no keychain answers.
    virtual bool awaitWritable(std::chrono::milliseconds) { return false; }
};

class KeychainStore {
public:
    // The error of every keychain operation.
    class Failure : public Error {
    public:
        enum class Kind {
            keychain, // the keychain refused; status() tells how
            invalidData, // not bytes, not UTF-8 text, or a copy that did not read back equal
        };
        // The statuses this system reports, numbered as the platform keychain
        // numbers them so every caller can tell them apart the same way.
        static constexpr qint32 itemNotFound = -25300;
        static constexpr qint32 notAvailable = -25291; // no keychain service, or it failed
        static constexpr qint32 authFailed = -25293; // access was denied
        static constexpr qint32 interactionNotAllowed = -25308; // no answer in time: locked or prompting
        static constexpr qint32 unimplemented = -4;

        static Failure keychain(qint32 status, const QString& detail = {});
        static Failure invalidData();

        Kind kind() const { return m_kind; }
        qint32 status() const { return m_status; }

    private:
        Failure(Kind kind, qint32 status, const QString& message)
            : Error(message)
            , m_kind(kind)
            , m_status(status)
        {
        }
        Kind m_kind;
        qint32 m_status;
    };

    KeychainStore(std::shared_ptr<KeychainBackend> backend, bool protected_)
        : m_backend(std::move(backend))
        , m_protected(protected_)
    {
    }

    // The program's store: the Secret Service, in the keychain the platform
    // gives this program (fixed for the life of the process).
    static const KeychainStore& shared();
    // Whether the running program may use the data-protection keychain: only a
    // signed macOS build may; never here.
    static bool hasProtectionEntitlements();

    KeychainBackend& backend() const { return *m_backend; }
    bool protected_() const { return m_protected; }

    // The item's value; none when there is no such item. Throws Failure,
    // invalidData when the stored bytes are not UTF-8.
    std::optional<QString> get(const QString& service, const QString& account) const;
    // Features that keep an optional value store its absence with remove. A
    // write refused while the keychain is still being made is written again
    // once it takes writes.
    void set(const QString& value, const QString& service, const QString& account) const;
    void remove(const QString& service, const QString& account) const;

private:
    // How long a write waits for a keychain still being made.
    static constexpr std::chrono::milliseconds makingLimit {3000};

    std::shared_ptr<KeychainBackend> m_backend;
    bool m_protected;
};

} // namespace mirovanti
