#pragma once

namespace mirovanti::AppEngineHooks {

// Adds what only the application knows to every engine launch the broker
// prepares, over the token hooks the program's entry installed: the engine's
// account (the launch's own, else that of the project at its folder, else
// that of the selected project), the project's command-line tool logins for
// agents, and the build-tool shims. Called once, where the application role starts.
void install();

} // namespace mirovanti::AppEngineHooks
