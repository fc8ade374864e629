/*
 * Draws bytes from OpenSSL and turns a failed draw into an exception, so the uninitialized buffer
 * is not returned in its place.
 */
#include "core/Phone/SecureRandom.h"

#include "core/Foundation/Error.h"

#include <openssl/rand.h>

namespace mirovanti {

QByteArray secureRandomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), count) != 1)
        throw Error(QStringLiteral("The system's random source failed."));
    return bytes;
}

QString secureRandomToken()
{
    return QString::fromLatin1(secureRandomBytes(32).toHex());
}

} // namespace mirovanti
