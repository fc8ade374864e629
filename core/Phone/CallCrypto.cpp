/*
 * Seals and opens byte strings with ChaCha20-Poly1305 under a shared key. seal() draws a nonce,
 * encrypts behind it and appends the tag; open() cuts the box at the same fixed offsets, so both
 * must change together. Unusable input to open() ends as a Failure, a failed encryption in seal()
 * as a plain Error.
 */
#include "core/Phone/CallCrypto.h"

#include "core/Phone/SecureRandom.h"

#include <memory>
#include <openssl/evp.h>

namespace mirovanti::CallCrypto {

namespace {

constexpr int callNonceSize = 12;
constexpr int callTagSize = 16;

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

} // namespace

Failure::Failure(Kind kind)
    : Error(kind == Kind::badKey ? QStringLiteral("The call key is not 32 bytes.")
                                 : QStringLiteral("The sealed box cannot be read."))
    , m_kind(kind)
{
}

QByteArray randomKey()
{
    return secureRandomBytes(keySize);
}

QString seal(const QByteArray& plaintext, const QByteArray& key)
{
    if (key.size() != keySize)
        throw Failure(Failure::Kind::badKey);
    const QByteArray nonce = secureRandomBytes(callNonceSize);
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> context(EVP_CIPHER_CTX_new());
    QByteArray box = nonce;
    // A plaintext of 5 bytes gives 12 + 5 + 16 = 33 bytes, which is 44 characters of Base64.
    box.resize(callNonceSize + plaintext.size() + callTagSize);
    auto* out = reinterpret_cast<unsigned char*>(box.data() + callNonceSize);
    int written = 0;
    int finalWritten = 0;
    // The tag exists only after the final step, so it is fetched last. The cipher adds no padding:
    // the ciphertext is as long as the plaintext, and the tag starts at out + plaintext.size().
    if (!context
        || EVP_EncryptInit_ex(context.get(), EVP_chacha20_poly1305(), nullptr,
               reinterpret_cast<const unsigned char*>(key.constData()),
               reinterpret_cast<const unsigned char*>(nonce.constData()))
            != 1
        || EVP_EncryptUpdate(context.get(), out, &written,
               reinterpret_cast<const unsigned char*>(plaintext.constData()), int(plaintext.size()))
            != 1
        || EVP_EncryptFinal_ex(context.get(), out + written, &finalWritten) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_GET_TAG, callTagSize, out + plaintext.size()) != 1)
        throw Error(QStringLiteral("The call box could not be sealed."));
    return QString::fromLatin1(box.toBase64());
}

QByteArray open(const QString& sealed, const QByteArray& key)
{
    if (key.size() != keySize)
        throw Failure(Failure::Kind::badKey);
    const auto decoded = QByteArray::fromBase64Encoding(sealed.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray& box = decoded.decoded;
    // The shortest box is 28 bytes, nonce and tag alone, and opens to an empty plaintext.
    if (!decoded || box.size() < callNonceSize + callTagSize)
        throw Failure(Failure::Kind::badBlob);
    const qsizetype length = box.size() - callNonceSize - callTagSize;
    const auto* bytes = reinterpret_cast<const unsigned char*>(box.constData());
    QByteArray plaintext(length, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(plaintext.data());
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> context(EVP_CIPHER_CTX_new());
    QByteArray tag(reinterpret_cast<const char*>(bytes + callNonceSize + length), callTagSize);
    int written = 0;
    int finalWritten = 0;
    // The tag must be set before the final step, which compares it. Until that succeeds the buffer
    // holds unverified bytes, and the throw keeps them from the caller.
    if (!context
        || EVP_DecryptInit_ex(context.get(), EVP_chacha20_poly1305(), nullptr,
               reinterpret_cast<const unsigned char*>(key.constData()), bytes)
            != 1
        || EVP_DecryptUpdate(context.get(), out, &written, bytes + callNonceSize, int(length)) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_SET_TAG, callTagSize, tag.data()) != 1
        || EVP_DecryptFinal_ex(context.get(), out + written, &finalWritten) != 1)
        throw Failure(Failure::Kind::badBlob);
    return plaintext;
}

} // namespace mirovanti::CallCrypto
