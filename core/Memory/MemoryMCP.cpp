#include "Memory/MemoryMCP.h"

#include "Engines/GeminiMCPConfigCore.h"

namespace mirovanti::MemoryMCP {

void run(const QString&)
{
    GeminiMCPConfigCore::serveNothing(serverName);
}

} // namespace mirovanti::MemoryMCP
