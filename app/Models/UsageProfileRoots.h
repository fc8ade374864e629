#pragma once

#include "core/Usage/UsageScanner.h"

#include <vector>

namespace mirovanti {

// The transcript folders of the engine accounts other than the Default ones,
// in the accounts' stored order: Claude, then Codex, then agy.
std::vector<UsageLogRoot> engineProfileUsageRoots();

} // namespace mirovanti
