#pragma once

#include <QString>

namespace mirovanti::AgentBuildTools {

// Brings the heavy-slot settings up to date, then writes the build wrapper and
// its shims into the tool folder; a failure is logged, never thrown. The
// broker calls it before every agent launch.
void install(const QString& folder);

} // namespace mirovanti::AgentBuildTools
