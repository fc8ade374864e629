#include "Brisenta/BrisentaDesignMCP.h"

#include "Engines/GeminiMCPConfigCore.h"

namespace mirovanti::BrisentaDesignMCP {

void run(const QString&)
{
    GeminiMCPConfigCore::serveNothing(serverName);
}

} // namespace mirovanti::BrisentaDesignMCP
