#pragma once

#include <QString>

namespace mirovanti {

// The change fingerprint of the canvas's shot stamps and memory hashes: a
// 32-bit FNV-1a over the UTF-16 code units, started at 0xcbf29ce4 (not the
// usual basis), in lower-case hexadecimal. It only tells that text changed.
QString brisentaFingerprint(QStringView text);

} // namespace mirovanti
