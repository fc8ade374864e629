/*
 * Answers for the whole disk with a fixed yes, and for one file by actually reading it.
 */
#include "app/Diagnostics/DiskAccess.h"

#include "core/Foundation/SupportFiles.h"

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
    return readRegularFile(probe).has_value();
}

} // namespace mirovanti::DiskAccess
