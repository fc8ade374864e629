#pragma once

#include "core/Foundation/Json.h"

#include <QString>

namespace mirovanti {

struct Project;

namespace PhoneProjects {

// The phone's form of a project: id, name, path (home as ~), whether its
// folder is there (a server's project always is), its sessions and how many
// run, tint and area.
Json row(const Project& project, const QString& home);

} // namespace PhoneProjects
} // namespace mirovanti
