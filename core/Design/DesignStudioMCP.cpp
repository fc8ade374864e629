#include "core/Design/DesignStudioMCP.h"

#include "core/Engines/GeminiMCPConfigCore.h"
#include "core/Foundation/Json.h"

#include <cstdio>
#include <cstdlib>

namespace mirovanti::DesignStudioMCP {

void registerTeamTools() {}

void run(const QString&, const QString&) { GeminiMCPConfigCore::serveNothing(serverName); }

void runReadOnly(const QString& workProject, const QString&)
{
    if (!parseUuid(workProject)) {
        std::fputs("--read-only needs --work-project <work project uuid>\n", stderr);
        std::exit(64);
    }
    GeminiMCPConfigCore::serveNothing(serverName);
}

} // namespace mirovanti::DesignStudioMCP
