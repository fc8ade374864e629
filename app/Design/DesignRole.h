#pragma once

#include "core/Design/DesignTeam.h"
#include "core/Harness/ThreadOptions.h"

namespace mirovanti {

class AppSettings;

// The stored role of the design team's role. Only Codex and agy make images,
// so a role stored for any other engine reads as the Codex default.
ThreadRole designRole(DesignRole role, const AppSettings& settings);

} // namespace mirovanti
