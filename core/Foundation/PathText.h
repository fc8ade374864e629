#pragma once

#include <QString>

#include <functional>

namespace mirovanti {

// The last component of a slash-separated path, trailing slashes ignored
// ("/a/b/" → "b"); the root stays "/".
QString lastPathComponent(const QString& path);
// The path with the home folder written as "~" ("/home/me/src" → "~/src").
QString homeAbbreviated(const QString& path);
// The path cut in its middle at separators to fit `available` as `width`
// measures it: its first component, "…" and as many of its last components as
// fit ("~/…/app/src"); "…/" and the last one when even that is too wide; a
// path with nothing between its ends as it is.
QString middleCutPath(const QString& path, qreal available, const std::function<qreal(const QString&)>& width);
// The path cut at its head at separators: "…/" and as many of its last
// components as fit ("…/app/src"); "…/" and the last one when even that is
// too wide.
QString headCutPath(const QString& path, qreal available, const std::function<qreal(const QString&)>& width);

} // namespace mirovanti
