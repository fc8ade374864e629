#pragma once

#include "Brisenta/EngineEnvironmentHooks.h"

namespace mirovanti {

// The agent process broker: the one owner of every engine child process.
class BrisentaAgent {
public:
    // Called whenever the broker builds an engine launch's environment; the
    // application replaces them at start-up.
    static EngineEnvironmentHooks& environmentHooks();
};

} // namespace mirovanti
