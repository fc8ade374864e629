#pragma once

#include <QString>

namespace mirovanti {

// The last component of a slash-separated path, trailing slashes ignored
// ("/a/b/" → "b"); the root stays "/".
QString lastPathComponent(const QString& path);
// The path with the home folder written as "~" ("/home/me/src" → "~/src").
QString homeAbbreviated(const QString& path);

} // namespace mirovanti
