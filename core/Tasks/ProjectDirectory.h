#pragma once

#include <QString>

namespace mirovanti {

class HostFiles;

// The project's metadata folder, ".mirovanti" in the project root.
namespace ProjectDirectory {

inline const QString name = QStringLiteral(".mirovanti");
inline const QString legacyName = QStringLiteral(".qelmar");

// The folder's path. When only the legacy ".qelmar" folder is there, it is
// first moved into place through the host; when both are, ".mirovanti" is
// used and the legacy one left alone (logged once per root). Creates nothing,
// never fails; calls are serialised across the process.
QString resolve(const QString& root, HostFiles& files);

} // namespace ProjectDirectory
} // namespace mirovanti
