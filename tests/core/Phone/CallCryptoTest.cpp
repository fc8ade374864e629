#include "core/Phone/CallCrypto.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

TEST(CallCrypto, KeysOfAnyOtherLengthAreRefused)
{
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
    for (const QByteArray& text : { QByteArray(), QByteArray("today's summary"), QByteArray(5000, 's') })
        EXPECT_EQ(QByteArray::fromBase64(CallCrypto::seal(text, key).toLatin1()).size(), text.size() + 28);
    EXPECT_NE(CallCrypto::seal("same", key), CallCrypto::seal("same", key));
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
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.readAllStandardError(), "");
    EXPECT_EQ(python.readAllStandardOutput(), "Guten Abend");
}

} // namespace
