#pragma once

// The desktop entries (".desktop" files) of the XDG application folders:
// found by id or name to be opened, and matched to a running process.

#include <QString>
#include <optional>
#include <sys/types.h>

namespace mirovanti::MacControl {

struct ProcessWindows;

struct DesktopEntry {
    QString path;
    QString name;
};

// An absolute path of a desktop entry, or one in the XDG application folders
// whose id or name is the given one (names case-insensitively).
std::optional<DesktopEntry> findDesktopEntry(const QString& name);

// The id of the desktop entry the process runs as ("org.gnome.TextEditor"):
// the entry gio started it from, else the application id its windows carry,
// else the installed entry whose StartupWMClass, or id, is one of its
// windows' WM_CLASS names; empty when none says.
QString desktopEntryID(pid_t pid, const std::optional<ProcessWindows>& windows);

} // namespace mirovanti::MacControl
