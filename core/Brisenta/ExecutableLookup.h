#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace mirovanti {

// Finds a command on a search path, then in the folders where npm, Bun,
// Deno, Volta, fnm, asdf, mise, nvm and friends install programs.
namespace ExecutableLookup {

// The install folders in search order, nvm's node versions newest first.
QStringList installDirectories(const QString& home);

// The first executable file named `name` on `path` (the login shell's search
// path when absent; the main thread never waits for the shell), then in the
// install folders.
std::optional<QString> which(const QString& name, const std::optional<QString>& path, const QString& home);

} // namespace ExecutableLookup
} // namespace mirovanti
