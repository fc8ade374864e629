#pragma once

#include <QString>
#include <optional>

namespace mirovanti {

struct Project;

// The file a task's file entry opens: a relative entry is taken from the
// project folder. Only a cleaned path that lies inside the project folder
// opens, and for a project on this machine only one that is there; a
// server's path is not checked here, and never used as a local one.
std::optional<QString> taskFileTarget(const Project& project, const QString& entry);

} // namespace mirovanti
