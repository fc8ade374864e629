#pragma once

#include <QString>

namespace mirovanti {

// The text as one word of a POSIX shell command, in single quotes.
QString shellQuoted(const QString& text);
// A path on a server as one word of its shell: a leading "~" is left to that
// shell's $HOME, the rest quoted.
QString remoteShellPath(const QString& path);

} // namespace mirovanti
