#pragma once

#include <QString>
#include <optional>

namespace mirovanti {

// The folder name of a new project on a server, made from the name typed for it.
namespace RemoteProjectName {

// Lower-case a–z, 0–9, ".", "_" and single hyphens (blanks become one), no
// "-" or "." at either end; none when nothing usable is left. Safe in a path
// and in a shell command.
std::optional<QString> slug(const QString& typed);

} // namespace RemoteProjectName
} // namespace mirovanti
