#pragma once

#include <QByteArray>
#include <QString>

namespace mirovanti {

// The text of a /proc or /sys file, empty when it cannot be read. Such files
// report no size, so they are read up to a limit rather than by their length.
QByteArray readKernelFile(const QString& path, qint64 limit = 256 * 1024);

} // namespace mirovanti
