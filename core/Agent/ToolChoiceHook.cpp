#include "Agent/ToolChoiceHook.h"

#include <cstdio>
#include <cstdlib>

namespace mirovanti::ToolChoiceHook {

void runAgyHook()
{
    // Without the hook script to hand the request to, every call is allowed;
    // standard input is not read.
    std::fputs("{\"decision\":\"allow\"}\n", stdout);
    std::fflush(stdout);
    std::exit(0);
}

} // namespace mirovanti::ToolChoiceHook
