#pragma once

#include "core/Foundation/Json.h"
#include "core/Phone/PhoneRequest.h"

#include <QFuture>
#include <QString>

namespace mirovanti {

struct Project;

namespace PhoneProjects {

// The phone's form of a project: id, name, path (home as ~), whether its
// folder is there (a server's project always is), its sessions and how many
// run, tint and area.
Json row(const Project& project, const QString& home);

// "projects/locations" lists a folder inside the home folder (the default
// one when none is named); any other path adds a project: an existing
// folder, or a new one made a git repository. Runs on the GUI thread and
// leaves it only while git runs.
QFuture<PhoneResponse> handle(const PhoneRequest& request, const QString& home);

} // namespace PhoneProjects
} // namespace mirovanti
