/*
 * The sizes are compared first because CRYPTO_memcmp reads the same count from both buffers.
 */
#include "core/Foundation/ConstantTime.h"

#include <openssl/crypto.h>

namespace mirovanti {

bool constantTimeEqual(QByteArrayView a, QByteArrayView b)
{
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), size_t(a.size())) == 0;
}

} // namespace mirovanti
