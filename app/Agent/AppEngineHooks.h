#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace mirovanti::AppEngineHooks {

// The project folder of a working folder that lies outside its project (a
// conversation's worktree); none for any other folder.
using ProjectFolder = std::function<std::optional<QString>(const QString& folder)>;

// Adds what only the application knows to every engine launch the broker
// prepares, over the token hooks the program's entry installed: the engine's
// account (the launch's own, else that of the project at its folder, else
// that of the selected project), the project's command-line tool logins for
// agents, and the build-tool shims. A worktree's launch counts as its
// project's. Called once, where the application role starts.
void install(ProjectFolder projectFolder = {});

} // namespace mirovanti::AppEngineHooks
