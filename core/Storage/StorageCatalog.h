#pragma once

// The rule of the Storage section that no cleanup may ever move a path: this
// system's own folders, the person's essential folders and the app's own.

#include <QString>

namespace mirovanti::StorageCatalog {

// The home folder of the person, without a trailing "/".
QString homeFolder();

// A leading "~" expanded to the home folder, ".", ".." and repeated "/"
// resolved, a trailing "/" dropped.
QString cleanedPath(const QString& path, const QString& home = homeFolder());

// True when no cleanup may move the path: a relative path; the folders
// themselves "/", "/home", "/opt", "/media", "/mnt", "/tmp", the home folder and
// its ".config", ".local", ".local/share" and ".cache"; and everything inside
// the system's trees (except "/usr/local"), the person's keys and the app's
// support and cache folders. What lies in the home folder is judged by the
// home's rules alone, wherever the home is. Tested as cleaned and again with
// its parent folders' links resolved.
bool isProtected(const QString& path, const QString& home = homeFolder());

// What the person reads for a path: the home folder followed by "/" shown as
// "~/"; any other path, the home folder itself included, unchanged.
QString displayPath(const QString& path, const QString& home = homeFolder());

} // namespace mirovanti::StorageCatalog
