#pragma once

#include "core/Foundation/Environment.h"
#include "core/Sessions/OneShotCommand.h"
#include "app/Engines/EngineAvailability.h"

#include <optional>

namespace mirovanti {

struct Project;

// A single headless run of an engine outside any conversation.
namespace OneShotEngine {

// The engine, model and account a one-shot question of the project runs on:
// its main role when usable, else whatever engine can run. No project: no
// preferred role and the default accounts. Main thread.
EngineAvailability::Resolution resolve(const std::optional<Project>& project);
// The model the command names: haiku for Claude, the first "mini" model of
// Codex, the first "flash" "low" model of agy, else the selection's.
QString model(const EngineAvailability::Selection& selection);
QString model(HarnessProvider provider, const QString& resolved, const QStringList& available);
// The environment of such a run: this program's environment with the login
// shell's search path (and the folder the engine's CLI was found in), the
// selected account applied and the variables of an
// enclosing Claude Code session removed (so a Claude started from inside
// Claude Code runs as a CLI of its own); for Codex the MCP tokens of the
// project holding the path; the agent logins of that project's tools.
// Main thread (it reads the profile stores).
Environment environment(const EngineAvailability::Selection& selection, const std::optional<QString>& path);
// The role the project's main conversation was last set to; none when never.
std::optional<ThreadRole> preferred(const Project& project);
// The account the project chose for each engine; no entry for an engine it chose none for.
QMap<HarnessProvider, QUuid> profiles(const Project& project);

} // namespace OneShotEngine
} // namespace mirovanti
