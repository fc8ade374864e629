#include "app/Diagnostics/DiskAccess.h"

#include <QFile>
#include <QFileInfo>

namespace mirovanti::DiskAccess {

bool hasFullDiskAccess()
{
    return true;
}

bool canRead(const QString& probe)
{
    if (!QFileInfo(probe).isReadable())
        return false;
    QFile file(probe);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    file.readAll();
    return file.error() == QFileDevice::NoError;
}

} // namespace mirovanti::DiskAccess
