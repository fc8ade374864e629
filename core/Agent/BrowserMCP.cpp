#include "Agent/BrowserMCP.h"

#include "Engines/GeminiMCPConfigCore.h"

namespace mirovanti::BrowserMCP {

void run()
{
    GeminiMCPConfigCore::serveNothing(serverName);
}

} // namespace mirovanti::BrowserMCP
