#pragma once

namespace mirovanti {

// Whether the operating system lets the program read every file of the user.
struct DiskAccess {
    // Linux has no such gate: access is always granted.
    static bool hasFullDiskAccess() { return true; }
};

} // namespace mirovanti
