#include "Brisenta/BrisentaAgent.h"

namespace mirovanti {

EngineEnvironmentHooks& BrisentaAgent::environmentHooks()
{
    static EngineEnvironmentHooks hooks;
    return hooks;
}

} // namespace mirovanti
