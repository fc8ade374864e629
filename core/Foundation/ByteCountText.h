#pragma once

#include <QString>

namespace mirovanti {

// A size as file sizes are given on this desktop: decimal units, "999 bytes",
// "1 KB", "1.2 MB", "1.23 GB".
QString byteCountText(qint64 bytes);

} // namespace mirovanti
