#pragma once

// Which of the person's projects a build job belongs to, and how the views
// name and colour it.

#include "app/Models/Project.h"

#include <optional>
#include <vector>

namespace mirovanti {

struct BuildJob;

namespace BuildJobProject {

// The project its id names, else the deepest project whose folder holds the
// job's working folder (symbolic links resolved); none when no project does.
std::optional<Project> of(const BuildJob& job, const std::vector<Project>& projects);
// The project's name, else the job's project name, else its folder's name.
QString label(const BuildJob& job, const std::optional<Project>& project);
// What tells projects apart: the project's id, else the job's project id, else its folder.
QString key(const BuildJob& job, const std::optional<Project>& project);

} // namespace BuildJobProject
} // namespace mirovanti
