#pragma once

#include "core/Foundation/Environment.h"
#include "app/Engines/EngineAvailability.h"

#include <optional>

namespace mirovanti {

struct Project;

// A single headless run of an engine outside any conversation.
namespace OneShotEngine {

// The environment of such a run: this program's environment with the login
// shell's search path, the selected account applied and CLAUDECODE removed
// (so a Claude started from inside Claude Code runs as a CLI of its own), and
// the agent logins of the tools of the project holding the path.
// Main thread (it reads the profile stores).
Environment environment(const EngineAvailability::Selection& selection, const std::optional<QString>& path);
// The role the project's main conversation was last set to; none when never.
std::optional<ThreadRole> preferred(const Project& project);
// The account the project chose for each engine; no entry for an engine it chose none for.
QMap<HarnessProvider, QUuid> profiles(const Project& project);

} // namespace OneShotEngine
} // namespace mirovanti
