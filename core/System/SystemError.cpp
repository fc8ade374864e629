#include "core/System/SystemError.h"

#include <cstring>

namespace mirovanti {

QString systemErrorText(int error)
{
    char buffer[256];
    // The GNU strerror_r returns the text, which may or may not be in the buffer.
    return QString::fromLocal8Bit(strerror_r(error, buffer, sizeof buffer));
}

} // namespace mirovanti
