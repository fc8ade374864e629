#pragma once

#include <QString>

namespace mirovanti {

// Whether the system lets the program read every file of the user. macOS gates
// that behind Full Disk Access, which a process can only detect by reading the
// privacy database; this system has no such gate.
namespace DiskAccess {

// Asked anew on every call (the settings view reads it when it refreshes).
bool hasFullDiskAccess();
// The probe: the file is readable and reads in full. Nothing is cached.
bool canRead(const QString& probe);

} // namespace DiskAccess
} // namespace mirovanti
