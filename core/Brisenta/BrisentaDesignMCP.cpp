#include "core/Brisenta/BrisentaDesignMCP.h"

#include "core/Engines/GeminiMCPConfigCore.h"

namespace mirovanti::BrisentaDesignMCP {

void run(const QString&)
{
    GeminiMCPConfigCore::serveNothing(serverName);
}

} // namespace mirovanti::BrisentaDesignMCP
