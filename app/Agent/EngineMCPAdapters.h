#pragma once

#include "core/Agent/EngineMCPServers.h"

#include <memory>

namespace mirovanti {

struct Project;

namespace EngineMCPServers {

// The adapter of an engine for a project: over the project's account on this
// machine, or the host's for a project on a server. Never fails: an engine
// that is not installed answers 127 when run. Main thread.
std::shared_ptr<EngineMCPAdapter> adapter(HarnessProvider provider, const Project& project);

// Lets the MCP tokens of engine processes follow the project store: a
// process started in a project's folder gets that project's tokens.
void installProjectTokenLookup();

} // namespace EngineMCPServers
} // namespace mirovanti
