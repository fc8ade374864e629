#pragma once

#include "core/Sessions/EngineSessionHome.h"

#include <vector>

namespace mirovanti::ClaudeSessionIndex {

// Replaces the homes other parts of the system have in use; only Claude
// homes are kept.
void updateHomes(const std::vector<EngineSessionHome>& homes);

// Every Claude projects folder to search, unique and sorted by path: the
// default home's, each profile folder's, the one CLAUDE_CONFIG_DIR names and
// the registered homes'.
QStringList projectsRoots();

} // namespace mirovanti::ClaudeSessionIndex
