/*
 * Folds text into a 32-bit number that wraps on overflow, printed without leading zeros.
 */
#include "core/Brisenta/BrisentaFingerprint.h"

namespace mirovanti {

QString brisentaFingerprint(QStringView text)
{
    quint32 hash = 0xcbf29ce4u;
    for (QChar unit : text) {
        hash ^= unit.unicode();
        hash *= 16777619u;
    }
    return QString::number(hash, 16);
}

} // namespace mirovanti
