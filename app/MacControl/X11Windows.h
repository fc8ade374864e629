#pragma once

#include <sys/types.h>

namespace mirovanti::MacControl {

// Sends WM_DELETE_WINDOW, what a window manager's close button sends, to each
// top-level window of the process that takes it; false when outside an X11
// session or no window of the process does.
bool askWindowsToClose(pid_t pid);

} // namespace mirovanti::MacControl
