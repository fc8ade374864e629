#pragma once

#include <QByteArray>
#include <QString>

namespace mirovanti {

// Bytes from the system's secure random source. Throws Error when it fails:
// nothing secret is ever made from other bytes.
QByteArray secureRandomBytes(int count);
// 32 random bytes as 64 lower-case hexadecimal characters.
QString secureRandomToken();

} // namespace mirovanti
