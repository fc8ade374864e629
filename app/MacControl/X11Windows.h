#pragma once

#include <QStringList>
#include <optional>
#include <sys/types.h>

namespace mirovanti::MacControl {

// Sends WM_DELETE_WINDOW, what a window manager's close button sends, to each
// top-level window of the process that takes it; false when outside an X11
// session or no window of the process does.
bool askWindowsToClose(pid_t pid);

// What the top-level windows of a process say of it.
struct ProcessWindows {
    QString applicationID; // _GTK_APPLICATION_ID, which toolkits set to their desktop entry's id
    QStringList classNames; // the WM_CLASS instance and class names
    bool hidden = false; // it has windows and every one is minimised (_NET_WM_STATE_HIDDEN)
};
// None outside an X11 session or when no window belongs to the process.
std::optional<ProcessWindows> processWindows(pid_t pid);

} // namespace mirovanti::MacControl
