/*
 * Checks sealing and opening of byte texts under a 32-byte key. A box is base64 text over a
 * 12-byte nonce, the ciphertext and a 16-byte tag, and the tests pin that layout by size, by
 * damaging one byte and by letting Python take a box apart. Refusals arrive as a Failure exception
 * whose kind tells a bad key from a bad box.
 */
#include "core/Phone/CallCrypto.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

TEST(CallCrypto, KeysOfAnyOtherLengthAreRefused)
{
    // No key at all, then one byte either side of 32. If seal returns instead of throwing, the
    // size is recorded and the loop goes on.
    for (const int size : { 0, 31, 33 }) {
        try {
            CallCrypto::seal("x", QByteArray(size, 'k'));
            ADD_FAILURE() << size;
        } catch (const CallCrypto::Failure& failure) {
            EXPECT_EQ(failure.kind(), CallCrypto::Failure::Kind::badKey);
        }
    }
    EXPECT_EQ(CallCrypto::randomKey().size(), 32);
    EXPECT_NE(CallCrypto::randomKey(), CallCrypto::randomKey());
}

TEST(CallCrypto, ABoxIsTheInputAnd28BytesAndNeverTheSameTwice)
{
    const QByteArray key = CallCrypto::randomKey();
    // Lengths 0, 15 and 5000 must give 28, 43 and 5028 bytes once the base64 is undone.
    for (const QByteArray& text : { QByteArray(), QByteArray("today's summary"), QByteArray(5000, 's') })
        EXPECT_EQ(QByteArray::fromBase64(CallCrypto::seal(text, key).toLatin1()).size(), text.size() + 28);
    EXPECT_NE(CallCrypto::seal("same", key), CallCrypto::seal("same", key));
}

TEST(CallCrypto, ABoxOpensOnlyWholeAndUnderItsOwnKey)
{
    const QByteArray key = CallCrypto::randomKey();
    const QString box = CallCrypto::seal("hi from the phone", key);
    EXPECT_EQ(CallCrypto::open(box, key), "hi from the phone");
    EXPECT_EQ(CallCrypto::open(CallCrypto::seal(QByteArray(), key), key), QByteArray());

    QByteArray forged = QByteArray::fromBase64(box.toLatin1());
    // Index 14 lies past the nonce, so this flips one bit in the third ciphertext byte and the tag
    // no longer matches.
    forged[14] = char(forged[14] ^ 1);
    // The 27-byte row is one byte short of the smallest box, that of an empty text. The last row
    // pairs a good box with a 16-byte key, so badKey can only come from the key.
    const struct {
        QString box;
        QByteArray key;
        CallCrypto::Failure::Kind kind;
    } refused[] = {
        { box, CallCrypto::randomKey(), CallCrypto::Failure::Kind::badBlob },
        { QString::fromLatin1(forged.toBase64()), key, CallCrypto::Failure::Kind::badBlob },
        { QString::fromLatin1(QByteArray(27, 'x').toBase64()), key, CallCrypto::Failure::Kind::badBlob },
        { QStringLiteral("not base64!"), key, CallCrypto::Failure::Kind::badBlob },
        { box, QByteArray(16, 'k'), CallCrypto::Failure::Kind::badKey },
    };
    for (const auto& c : refused) {
        try {
            CallCrypto::open(c.box, c.key);
            ADD_FAILURE() << c.box.toStdString();
        } catch (const CallCrypto::Failure& failure) {
            EXPECT_EQ(failure.kind(), c.kind) << c.box.toStdString();
        }
    }
}

// Another implementation opens the box: what the phone does with its call key.
TEST(CallCrypto, PythonsChaCha20Poly1305OpensTheBox)
{
    const QByteArray key = CallCrypto::randomKey();
    const QString box = CallCrypto::seal("Guten Abend", key);
    QProcess python;
    python.start(QStringLiteral("python3"),
        { QStringLiteral("-c"),
            QStringLiteral("import base64,sys\n"
                           "from cryptography.hazmat.primitives.ciphers.aead import ChaCha20Poly1305\n"
                           "key=base64.b64decode(sys.argv[1]); box=base64.b64decode(sys.argv[2])\n"
                           "sys.stdout.write(ChaCha20Poly1305(key).decrypt(box[:12], box[12:], None).decode())\n"),
            QString::fromLatin1(key.toBase64()), box });
    // False when python3 cannot start or runs past 30 seconds; the test ends here because there is
    // no output to compare.
    ASSERT_TRUE(python.waitForFinished(30000));
    // Checked before the output so that a Python traceback, for instance over an absent
    // cryptography package, appears in the failure message.
    EXPECT_EQ(python.readAllStandardError(), "");
    EXPECT_EQ(python.readAllStandardOutput(), "Guten Abend");
}

} // namespace
