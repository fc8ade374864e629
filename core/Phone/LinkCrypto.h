#pragma once

// The sealing of a linked phone's credentials: the phone's P-256 public key
// arrives with its link request; this side agrees a key with it from a
// throw-away key pair of its own (ECDH), derives the box key with
// HKDF-SHA256 over the link id, and seals with AES-256-GCM. A sealed value
// opens only for the link it was made for. Stateless, any thread; the
// format is the one the companion app opens, byte for byte.

#include "core/Foundation/Error.h"
#include "core/Foundation/Json.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

typedef struct evp_pkey_st EVP_PKEY;

namespace mirovanti::LinkCrypto {

class Failure : public Error {
public:
    enum class Kind {
        badKey, // a public key text that cannot be used
        badBlob, // a box that cannot be formed or read
        tooShort, // a box under 28 bytes
        authentication, // the box does not open under this key and link
    };
    explicit Failure(Kind kind);
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// The HKDF info: "mirovanti-link-v1".
extern const QByteArray info;

// A P-256 key-agreement private key.
class PrivateKey {
public:
    // A new random key.
    static PrivateKey make();
    // The key of a known 32-byte big-endian scalar (for fixed test vectors).
    static PrivateKey fromScalar(const QByteArray& scalar);
    EVP_PKEY* get() const { return m_key.get(); }

private:
    explicit PrivateKey(std::shared_ptr<EVP_PKEY> key)
        : m_key(std::move(key))
    {
    }
    std::shared_ptr<EVP_PKEY> m_key;
};

struct Sealed {
    QString publicKey; // the sender's, Base64 of its 65-byte X9.63 form
    QString blob; // Base64 of nonce (12), ciphertext, tag (16)

    bool operator==(const Sealed&) const = default;
    Json toJson() const;
    static Sealed fromJson(const JsonDecoder& decoder);
};

inline PrivateKey makeKey()
{
    return PrivateKey::make();
}
// 88 characters, beginning with "B".
QString publicKeyString(const PrivateKey& key);
QByteArray symmetricKey(const PrivateKey& own, const QString& otherPublicKey, const QString& linkID);
Sealed seal(const QByteArray& plaintext, const QString& recipient, const QString& linkID, const PrivateKey& sender,
    const std::optional<QByteArray>& nonce = std::nullopt);
QByteArray open(const Sealed& sealed, const PrivateKey& recipient, const QString& linkID);

} // namespace mirovanti::LinkCrypto
