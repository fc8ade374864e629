/*
 * Checks the encryption of messages on a phone link. Each side has a P-256 key pair, and both
 * derive the same 32-byte key from their own private key, the other's public key and the link id.
 * With that key seal turns bytes into a Base64 blob and open turns them back, failing with a
 * distinct Kind for a bad key, a bad blob, a short blob or a failed authentication. Round trips
 * alone would miss an error made on both sides, so a pinned vector and a decryption in Python
 * check the format from outside.
 */
#include "core/Phone/LinkCrypto.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace mirovanti;
namespace Link = mirovanti::LinkCrypto;
using Kind = Link::Failure::Kind;

namespace {

// Gives consecutive byte values, so keys and nonces are repeatable: counting(1, 32) is the bytes 1
// to 32.
QByteArray counting(int from, int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes.append(char(from + i));
    return bytes;
}

// Turns a thrown Link::Failure into its kind. A call that succeeds gives nullopt, which equals no
// Kind, so a check for a refusal fails when nothing was refused.
template <typename Call> std::optional<Kind> failureOf(Call call)
{
    try {
        call();
    } catch (const Link::Failure& failure) {
        return failure.kind();
    }
    return std::nullopt;
}

TEST(LinkCrypto, PublicKeysAreTheirX963FormInBase64)
{
    const Link::PrivateKey key = Link::makeKey();
    const QString text = Link::publicKeyString(key);
    // An uncompressed point is the byte 4 followed by two 32-byte coordinates, 65 bytes in all,
    // and Base64 turns these into 22 groups of 4 characters. The top six bits of the byte 4 have
    // the value 1, which Base64 writes as B.
    EXPECT_EQ(text.size(), 88);
    EXPECT_TRUE(text.startsWith('B'));
    EXPECT_EQ(Link::symmetricKey(Link::makeKey(), text, "L").size(), 32);
}

TEST(LinkCrypto, BothSidesDeriveTheSameKeyForOneLinkOnly)
{
    const Link::PrivateKey phone = Link::makeKey();
    const Link::PrivateKey mac = Link::makeKey();
    // Each side combines its own private key with the other's public one, and key agreement makes
    // the results equal. The link id is the salt, so the same pair of keys gives another key on
    // L2.
    const QByteArray ours = Link::symmetricKey(mac, Link::publicKeyString(phone), "L1");
    EXPECT_EQ(ours, Link::symmetricKey(phone, Link::publicKeyString(mac), "L1"));
    EXPECT_NE(ours, Link::symmetricKey(mac, Link::publicKeyString(phone), "L2"));
    // An empty link id is an all-zero salt.
    EXPECT_EQ(Link::symmetricKey(mac, Link::publicKeyString(phone), ""),
        Link::symmetricKey(phone, Link::publicKeyString(mac), ""));
}

// Computed with Python's cryptography from the same scalars, link and nonce.
TEST(LinkCrypto, AFixedVectorGivesItsPinnedBlob)
{
    const Link::PrivateKey recipient = Link::PrivateKey::fromScalar(counting(1, 32));
    const Link::PrivateKey sender = Link::PrivateKey::fromScalar(counting(33, 32));
    EXPECT_EQ(Link::publicKeyString(recipient),
        "BFFcPW6545a5BNP+yn9U/c0MwemXvzddylFa0KbDtANfRTa+OlDzGPv5pUdZAqIhUCvvDVfgjFOyzApW8X2fk1Q=");
    // The sender's key and the 12-byte nonce are passed in so that the result can be pinned. The
    // blob holds 12 bytes of nonce, 15 of encrypted text and 16 of tag: 43 bytes, or 60
    // characters.
    const Link::Sealed sealed
        = Link::seal(R"({"token":"abc"})", Link::publicKeyString(recipient), "L1", sender, counting(0, 12));
    EXPECT_EQ(
        sealed.publicKey, "BB8UAUa/sbJR+E9N2+DUzc/Xev2YSpUg41eUAh+DErue7JlaCLH6dwTfPcwLUKlmUmP7dxH5X5+KRJxQluR8iSs=");
    EXPECT_EQ(sealed.blob, "AAECAwQFBgcICQoLj8pHLVGCEIv3mHCMiCRVgRVG8t+K3t0nwshaEVcDsQ==");
    EXPECT_EQ(Link::open(sealed, recipient, "L1"), R"({"token":"abc"})");
}

TEST(LinkCrypto, KeysThatAreNotStandardX963TextAreRefused)
{
    // A key whose Base64 holds both "+" and "/".
    const QByteArray point
        = QByteArray::fromBase64(Link::publicKeyString(Link::PrivateKey::fromScalar(counting(1, 32))).toLatin1());
    const Link::PrivateKey own = Link::makeKey();
    const QString urlSafe = QString::fromLatin1(point.toBase64(QByteArray::Base64UrlEncoding));
    // Guards the test itself: with a key that lacked these characters, the URL-safe text would
    // equal the standard one and be accepted.
    ASSERT_TRUE(urlSafe.contains('-') && urlSafe.contains('_'));
    // Qt's Base64 decoder skips foreign characters by default, so this case fails unless the key
    // text is checked strictly.
    const QString lineFeed = QString::fromLatin1(point.toBase64()).insert(40, '\n');
    QByteArray offCurve = point;
    // Byte 64 is the last of the second coordinate. Changing its lowest bit keeps the length and
    // the first byte right, so only a check against the curve can refuse the point.
    offCurve[64] = char(offCurve[64] ^ 1);
    // The first case drops the leading byte and leaves the bare 64 bytes of coordinates; the last
    // two are a null string and a single character.
    for (const QString& text : { QString::fromLatin1(point.mid(1).toBase64()), urlSafe, lineFeed,
             QString::fromLatin1(offCurve.toBase64()), QString(), QStringLiteral("B") })
        EXPECT_EQ(failureOf([&] { Link::symmetricKey(own, text, "L"); }), Kind::badKey) << text.toStdString();
}

TEST(LinkCrypto, SealedBoxesOpenOnlyForTheirKeyAndLink)
{
    const Link::PrivateKey phone = Link::makeKey();
    const QString to = Link::publicKeyString(phone);
    for (const int size : { 0, 1, 300 }) {
        const Link::Sealed sealed = Link::seal(QByteArray(size, 'c'), to, "L1", Link::makeKey());
        // The 28 extra bytes are the 12-byte nonce and the 16-byte tag, present even when the text
        // is empty.
        EXPECT_EQ(QByteArray::fromBase64(sealed.blob.toLatin1()).size(), size + 28);
        EXPECT_EQ(Link::open(sealed, phone, "L1"), QByteArray(size, 'c'));
    }
    // 28 bytes need 10 groups of 4 characters with padding, and 328 bytes need 110.
    EXPECT_EQ(Link::seal({}, to, "L1", Link::makeKey()).blob.size(), 40);
    EXPECT_EQ(Link::seal(QByteArray(300, 'c'), to, "L1", Link::makeKey()).blob.size(), 440);

    const Link::Sealed sealed = Link::seal("credentials", to, "L1", Link::makeKey());
    EXPECT_NE(sealed, Link::seal("credentials", to, "L1", Link::makeKey()));
    // A wrong link changes the salt and a wrong key changes the shared secret. Either way the
    // derived key differs, which shows only when the tag is checked.
    EXPECT_EQ(failureOf([&] { Link::open(sealed, phone, "L2"); }), Kind::authentication);
    EXPECT_EQ(failureOf([&] { Link::open(sealed, Link::makeKey(), "L1"); }), Kind::authentication);
    const QByteArray box = QByteArray::fromBase64(sealed.blob.toLatin1());
    // Flips one bit in each of the 39 bytes in turn, so the nonce, the encrypted text and the tag
    // are all shown to be covered by authentication.
    for (qsizetype i = 0; i < box.size(); ++i) {
        QByteArray flipped = box;
        flipped[i] = char(flipped[i] ^ 0x40);
        EXPECT_EQ(failureOf([&] {
            Link::open({ sealed.publicKey, QString::fromLatin1(flipped.toBase64()) }, phone, "L1");
        }),
            Kind::authentication)
            << i;
    }
    EXPECT_EQ(failureOf([&] { Link::open({ sealed.publicKey, "!!!!" }, phone, "L1"); }), Kind::badBlob);
    // 27 bytes is one less than the nonce and tag need, so no box can be that short.
    EXPECT_EQ(failureOf([&] {
        Link::open({ sealed.publicKey, QString::fromLatin1(box.left(27).toBase64()) }, phone, "L1");
    }),
        Kind::tooShort);
    // The key is read before the blob.
    EXPECT_EQ(failureOf([&] { Link::open({ "nope", "!!!!" }, phone, "L1"); }), Kind::badKey);
    // A nonce of 8 bytes is refused while sealing, with the kind also used for unreadable blobs.
    EXPECT_EQ(failureOf([&] { Link::seal("x", to, "L1", Link::makeKey(), QByteArray(8, 'n')); }), Kind::badBlob);

    const Link::Sealed read = Link::Sealed::fromJson(JsonDecoder(sealed.toJson()));
    EXPECT_EQ(read, sealed);
}

// What the phone does with its private key, done by another implementation.
TEST(LinkCrypto, PythonsCryptographyOpensASealedBlob)
{
    // These are the bytes 7 to 38, the same as range(7,39) in the script; change both together.
    const Link::PrivateKey phone = Link::PrivateKey::fromScalar(counting(7, 32));
    const Link::Sealed sealed = Link::seal("for the phone", Link::publicKeyString(phone), "link-42", Link::makeKey());
    QProcess python;
    // With -c the extra arguments start at sys.argv[1]: public key, blob, link id. The script
    // repeats the whole scheme, with the link id as HKDF salt and a fixed info text, then takes
    // the first 12 bytes as nonce and passes on the rest with the tag at its end, as AESGCM
    // expects.
    python.start(QStringLiteral("python3"),
        { QStringLiteral("-c"),
            QStringLiteral(
                "import base64,sys\n"
                "from cryptography.hazmat.primitives.asymmetric import ec\n"
                "from cryptography.hazmat.primitives.kdf.hkdf import HKDF\n"
                "from cryptography.hazmat.primitives import hashes\n"
                "from cryptography.hazmat.primitives.ciphers.aead import AESGCM\n"
                "me=ec.derive_private_key(int.from_bytes(bytes(range(7,39)),'big'),ec.SECP256R1())\n"
                "peer=ec.EllipticCurvePublicKey.from_encoded_point(ec.SECP256R1(),base64.b64decode(sys.argv[1]))\n"
                "key=HKDF(algorithm=hashes.SHA256(),length=32,salt=sys.argv[3].encode(),"
                "info=b'mirovanti-link-v1').derive(me.exchange(ec.ECDH(),peer))\n"
                "box=base64.b64decode(sys.argv[2])\n"
                "sys.stdout.write(AESGCM(key).decrypt(box[:12],box[12:],None).decode())\n"),
            sealed.publicKey, sealed.blob, QStringLiteral("link-42") });
    // Also false when python3 cannot be started, not only after 30 seconds.
    ASSERT_TRUE(python.waitForFinished(30000));
    // Checked before the output, so a missing Python module or a failed decryption shows its
    // traceback in the test report.
    EXPECT_EQ(python.readAllStandardError(), "");
    EXPECT_EQ(python.readAllStandardOutput(), "for the phone");
}

} // namespace
