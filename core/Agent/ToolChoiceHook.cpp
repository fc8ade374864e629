#include "Agent/ToolChoiceHook.h"

#include <cstdio>
#include <cstdlib>

namespace mirovanti::ToolChoiceHook {

std::optional<QString> settingsPath()
{
    // The hook script is not written yet, so no session is given the hook.
    return std::nullopt;
}

void runAgyHook()
{
    // Without the hook script to hand the request to, every call is allowed;
    // standard input is not read.
    std::fputs("{\"decision\":\"allow\"}\n", stdout);
    std::fflush(stdout);
    std::exit(0);
}

} // namespace mirovanti::ToolChoiceHook
