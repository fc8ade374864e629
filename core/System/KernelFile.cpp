/*
 * Makes one bounded read of a file; a failed open looks like an empty one.
 */
#include "core/System/KernelFile.h"

#include <QFile>

namespace mirovanti {

QByteArray readKernelFile(const QString& path, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(limit);
}

} // namespace mirovanti
