#pragma once

// The call key every paired phone gets, and the box a day's summary is
// sealed in for one phone: ChaCha20-Poly1305 under the phone's key, written
// as Base64 of nonce (12 bytes), ciphertext and tag (16 bytes). Stateless.

#include "core/Foundation/Error.h"

#include <QByteArray>
#include <QString>

namespace mirovanti::CallCrypto {

class Failure : public Error {
public:
    enum class Kind { badKey, badBlob };
    explicit Failure(Kind kind);
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

constexpr int keySize = 32;

QByteArray randomKey();
// Throws Failure::badKey unless the key is 32 bytes.
QString seal(const QByteArray& plaintext, const QByteArray& key);
// The plaintext of a sealed box; throws Failure::badKey unless the key is 32
// bytes, Failure::badBlob when the text is not Base64, too short or forged.
QByteArray open(const QString& sealed, const QByteArray& key);

} // namespace mirovanti::CallCrypto
