/*
 * Seals bytes for one holder of a P-256 key and opens them again. symmetricKey() runs ECDH between
 * one side's private key and the other's public key, then HKDF with the link's id as salt, so both
 * sides reach the same AES-256-GCM key without sending it. seal() returns its public key beside
 * the box because open() needs it to repeat that derivation. Unusable keys and boxes from the
 * other side end as a Failure with a kind; failures inside the library end as a plain Error.
 */
#include "core/Phone/LinkCrypto.h"

#include "core/Phone/SecureRandom.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>

namespace mirovanti::LinkCrypto {

namespace {

constexpr int linkNonceSize = 12;
constexpr int linkTagSize = 16;
// An uncompressed P-256 point: the byte 0x04 and two coordinates of 32 bytes each, 1 + 32 + 32 =
// 65.
constexpr int pointSize = 65;
const char* const curveName = "prime256v1";

// The free function is part of the type, so the pointers below store no deleter and cannot be
// given the wrong one at run time.
template <typename T, void (*Free)(T*)> struct Freeing {
    void operator()(T* value) const { Free(value); }
};
using PkeyContext = std::unique_ptr<EVP_PKEY_CTX, Freeing<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, Freeing<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>>;
using ParamBuild = std::unique_ptr<OSSL_PARAM_BLD, Freeing<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, Freeing<OSSL_PARAM, OSSL_PARAM_free>>;
using Number = std::unique_ptr<BIGNUM, Freeing<BIGNUM, BN_free>>;
using Group = std::unique_ptr<EC_GROUP, Freeing<EC_GROUP, EC_GROUP_free>>;
using Point = std::unique_ptr<EC_POINT, Freeing<EC_POINT, EC_POINT_free>>;
using Kdf = std::unique_ptr<EVP_KDF, Freeing<EVP_KDF, EVP_KDF_free>>;
using KdfContext = std::unique_ptr<EVP_KDF_CTX, Freeing<EVP_KDF_CTX, EVP_KDF_CTX_free>>;

[[noreturn]] void cryptoFailed(const char* what)
{
    throw Error(QStringLiteral("Link sealing failed: %1.").arg(QLatin1String(what)));
}

// Takes over the caller's reference; the key is freed with the last copy of the pointer.
std::shared_ptr<EVP_PKEY> owned(EVP_PKEY* key)
{
    return std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free);
}

// Base64 of the standard alphabet with padding, nothing skipped.
std::optional<QByteArray> strictBase64(const QString& text)
{
    // A character outside Latin-1 becomes a question mark, which is not in the alphabet, so the
    // decoding below rejects it.
    const QByteArray bytes = text.toLatin1();
    // The length test demands the padding: QQ== passes and gives one byte, QQ does not. Empty text
    // passes and gives no bytes, so callers check the size themselves.
    if (bytes.size() % 4 != 0 || text.size() != bytes.size())
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(bytes, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return decoded.decoded;
}

// A key of the group from parameters built by `fill`.
std::shared_ptr<EVP_PKEY> keyFromParameters(int selection, const std::function<bool(OSSL_PARAM_BLD*)>& fill)
{
    ParamBuild build(OSSL_PARAM_BLD_new());
    if (!build || !OSSL_PARAM_BLD_push_utf8_string(build.get(), OSSL_PKEY_PARAM_GROUP_NAME, curveName, 0)
        || !fill(build.get()))
        return nullptr;
    // The builder may hold pointers to the pushed data until this call copies it, so whatever fill
    // pushes must still be alive here.
    Params params(OSSL_PARAM_BLD_to_param(build.get()));
    PkeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    EVP_PKEY* key = nullptr;
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) != 1
        || EVP_PKEY_fromdata(context.get(), &key, selection, params.get()) != 1)
        return nullptr;
    return owned(key);
}

std::shared_ptr<EVP_PKEY> publicKeyFrom(const QString& text)
{
    const std::optional<QByteArray> point = strictBase64(text);
    // A compressed point, 33 bytes long, is refused as well, since only the form publicKeyString()
    // writes is accepted.
    if (!point || point->size() != pointSize || quint8(point->front()) != 0x04)
        throw Failure(Failure::Kind::badKey);
    std::shared_ptr<EVP_PKEY> key = keyFromParameters(EVP_PKEY_PUBLIC_KEY, [&](OSSL_PARAM_BLD* build) {
        return OSSL_PARAM_BLD_push_octet_string(
                   build, OSSL_PKEY_PARAM_PUB_KEY, point->constData(), size_t(point->size()))
            == 1;
    });
    if (!key)
        throw Failure(Failure::Kind::badKey);
    // Checks that the point is a valid one of the curve, which the key agreement with our private
    // key relies on.
    PkeyContext check(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    if (!check || EVP_PKEY_public_check(check.get()) != 1)
        throw Failure(Failure::Kind::badKey);
    return key;
}

QByteArray hkdf(const QByteArray& secret, const QByteArray& salt)
{
    Kdf kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
    KdfContext context(kdf ? EVP_KDF_CTX_new(kdf.get()) : nullptr);
    if (!context)
        cryptoFailed("no HKDF");
    // An empty salt is HashLen zero bytes (RFC 5869).
    QByteArray saltBytes = salt.isEmpty() ? QByteArray(32, '\0') : salt;
    // OpenSSL's parameters take non-const pointers, hence the copies. The parameters point into
    // these buffers and copy nothing, so the buffers must outlive the derivation.
    QByteArray infoBytes = info;
    QByteArray keyBytes = secret;
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, keyBytes.data(), size_t(keyBytes.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, saltBytes.data(), size_t(saltBytes.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, infoBytes.data(), size_t(infoBytes.size())),
        OSSL_PARAM_construct_end(),
    };
    // 32 bytes is the key length AES-256 takes in seal() and open().
    QByteArray out(32, Qt::Uninitialized);
    if (EVP_KDF_derive(context.get(), reinterpret_cast<unsigned char*>(out.data()), size_t(out.size()), params) != 1)
        cryptoFailed("HKDF");
    return out;
}

// The key pair of a scalar given, or of a random one in [1, n-1].
std::shared_ptr<EVP_PKEY> keyOfScalar(const std::optional<QByteArray>& given)
{
    Group group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
    Number order(BN_new());
    if (!group || !order || EC_GROUP_get_order(group.get(), order.get(), nullptr) != 1)
        cryptoFailed("no P-256");
    Number scalar(nullptr);
    // A random candidate of zero, or not below the order, is drawn again instead of reduced, which
    // keeps the choice uniform. The order is so near 2^256 that a redraw is very rare; 66 unusable
    // draws in a row end in an error. A given scalar gets one try, as repeating it would change
    // nothing.
    for (int attempt = 0; !scalar; ++attempt) {
        const QByteArray bytes = given.value_or(secureRandomBytes(32));
        Number candidate(
            BN_bin2bn(reinterpret_cast<const unsigned char*>(bytes.constData()), int(bytes.size()), nullptr));
        if (candidate && !BN_is_zero(candidate.get()) && BN_cmp(candidate.get(), order.get()) < 0)
            scalar = std::move(candidate);
        else if (given || attempt > 64)
            cryptoFailed("a scalar out of range");
    }
    // Multiplies the curve's generator by the scalar to get the public point, which goes into the
    // pair with the scalar so that publicKeyString() can read it back.
    Point point(EC_POINT_new(group.get()));
    unsigned char encoded[pointSize];
    if (!point || EC_POINT_mul(group.get(), point.get(), scalar.get(), nullptr, nullptr, nullptr) != 1
        || EC_POINT_point2oct(group.get(), point.get(), POINT_CONVERSION_UNCOMPRESSED, encoded, sizeof encoded, nullptr)
            != sizeof encoded)
        cryptoFailed("the public point");
    std::shared_ptr<EVP_PKEY> key = keyFromParameters(EVP_PKEY_KEYPAIR, [&](OSSL_PARAM_BLD* build) {
        return OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_PRIV_KEY, scalar.get()) == 1
            && OSSL_PARAM_BLD_push_octet_string(build, OSSL_PKEY_PARAM_PUB_KEY, encoded, sizeof encoded) == 1;
    });
    if (!key)
        cryptoFailed("the key pair");
    return key;
}

} // namespace

// Goes into each derived key. Changing it makes boxes sealed under the old text fail to open with
// an authentication failure.
const QByteArray info = QByteArrayLiteral("mirovanti-link-v1");

// The base class needs its message before m_kind is set, so a lambda called on the spot picks it
// from the argument. The last return serves a value outside the enumeration.
Failure::Failure(Kind kind)
    : Error([kind] {
        switch (kind) {
        case Kind::badKey:
            return QStringLiteral("The phone's key cannot be used.");
        case Kind::badBlob:
            return QStringLiteral("The sealed credentials cannot be read.");
        case Kind::tooShort:
            return QStringLiteral("The sealed credentials are too short.");
        case Kind::authentication:
            return QStringLiteral("The sealed credentials do not open with this key.");
        }
        return QString();
    }())
    , m_kind(kind)
{
}

PrivateKey PrivateKey::make()
{
    return PrivateKey(keyOfScalar(std::nullopt));
}

// The same scalar gives the same pair each time. Zero, or a value not below the curve's order,
// throws a plain Error and not a Failure.
PrivateKey PrivateKey::fromScalar(const QByteArray& scalar)
{
    return PrivateKey(keyOfScalar(scalar));
}

Json Sealed::toJson() const
{
    return { { "publicKey", publicKey.toStdString() }, { "blob", blob.toStdString() } };
}

Sealed Sealed::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return { keyed.decode<QString>("publicKey"), keyed.decode<QString>("blob") };
}

QString publicKeyString(const PrivateKey& key)
{
    unsigned char encoded[pointSize];
    size_t length = 0;
    // The length is checked because a key set to the compressed form would give 33 bytes, which
    // publicKeyFrom() does not accept.
    if (EVP_PKEY_get_octet_string_param(key.get(), OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, encoded, sizeof encoded, &length)
            != 1
        || length != sizeof encoded)
        cryptoFailed("the public key");
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(encoded), pointSize).toBase64());
}

// Gives the same key from either side: own private key with the other's public key, as long as
// both pass the same linkID.
QByteArray symmetricKey(const PrivateKey& own, const QString& otherPublicKey, const QString& linkID)
{
    const std::shared_ptr<EVP_PKEY> peer = publicKeyFrom(otherPublicKey);
    PkeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, own.get(), nullptr));
    size_t length = 0;
    // The derivation with a null buffer only asks for the size of the secret, 32 bytes on this
    // curve; the second one fills it.
    if (!context || EVP_PKEY_derive_init(context.get()) != 1 || EVP_PKEY_derive_set_peer(context.get(), peer.get()) != 1
        || EVP_PKEY_derive(context.get(), nullptr, &length) != 1)
        cryptoFailed("key agreement");
    QByteArray secret(qsizetype(length), Qt::Uninitialized);
    if (EVP_PKEY_derive(context.get(), reinterpret_cast<unsigned char*>(secret.data()), &length) != 1)
        cryptoFailed("key agreement");
    // The first size is an upper limit; the second call sets the length really written.
    secret.truncate(qsizetype(length));
    // The raw secret is not used as a key itself. With the link's id as salt, the same two key
    // pairs get different keys for different links.
    return hkdf(secret, linkID.toUtf8());
}

Sealed seal(const QByteArray& plaintext, const QString& recipient, const QString& linkID, const PrivateKey& sender,
    const std::optional<QByteArray>& nonce)
{
    const QByteArray key = symmetricKey(sender, recipient, linkID);
    // The key is the same for each call with the same sender, recipient and link, so a nonce
    // passed in must not repeat among them: GCM loses its protection when one does. Left out, it
    // is random.
    const QByteArray iv = nonce.value_or(secureRandomBytes(linkNonceSize));
    if (iv.size() != linkNonceSize)
        throw Failure(Failure::Kind::badBlob);
    QByteArray box = iv;
    // A plaintext of 100 bytes gives 12 + 100 + 16 = 128 bytes, 172 characters of Base64.
    box.resize(linkNonceSize + plaintext.size() + linkTagSize);
    auto* out = reinterpret_cast<unsigned char*>(box.data() + linkNonceSize);
    CipherContext context(EVP_CIPHER_CTX_new());
    int written = 0;
    int finalWritten = 0;
    // GCM has the tag ready only after the final step, and the ciphertext is as long as the
    // plaintext, so the tag lands right behind it.
    if (!context
        || EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr,
               reinterpret_cast<const unsigned char*>(key.constData()),
               reinterpret_cast<const unsigned char*>(iv.constData()))
            != 1
        || EVP_EncryptUpdate(context.get(), out, &written,
               reinterpret_cast<const unsigned char*>(plaintext.constData()), int(plaintext.size()))
            != 1
        || EVP_EncryptFinal_ex(context.get(), out + written, &finalWritten) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, linkTagSize, out + plaintext.size()) != 1)
        cryptoFailed("AES-GCM");
    return { publicKeyString(sender), QString::fromLatin1(box.toBase64()) };
}

QByteArray open(const Sealed& sealed, const PrivateKey& recipient, const QString& linkID)
{
    // Done first, so an unusable public key is reported as badKey even when the blob is unreadable
    // too.
    const QByteArray key = symmetricKey(recipient, sealed.publicKey, linkID);
    const std::optional<QByteArray> box = strictBase64(sealed.blob);
    if (!box)
        throw Failure(Failure::Kind::badBlob);
    // Keeps the length below from going negative. Exactly 28 bytes passes and holds an empty
    // plaintext.
    if (box->size() < linkNonceSize + linkTagSize)
        throw Failure(Failure::Kind::tooShort);
    const qsizetype length = box->size() - linkNonceSize - linkTagSize;
    const auto* bytes = reinterpret_cast<const unsigned char*>(box->constData());
    QByteArray plain(length, Qt::Uninitialized);
    CipherContext context(EVP_CIPHER_CTX_new());
    int written = 0;
    int finalWritten = 0;
    QByteArray tag = box->right(linkTagSize);
    // The expected tag must be in place before the final step. An error in this chain comes from
    // the library, not from a mismatch, hence the plain Error.
    if (!context
        || EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr,
               reinterpret_cast<const unsigned char*>(key.constData()), bytes)
            != 1
        || EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(plain.data()), &written,
               bytes + linkNonceSize, int(length))
            != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, linkTagSize, tag.data()) != 1)
        cryptoFailed("AES-GCM");
    // The tag is compared only here. Another key, another linkID or a changed byte all end in this
    // one kind, and the decrypted but unverified bytes are dropped with the throw.
    if (EVP_DecryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(plain.data()) + written, &finalWritten)
        != 1)
        throw Failure(Failure::Kind::authentication);
    return plain;
}

} // namespace mirovanti::LinkCrypto
