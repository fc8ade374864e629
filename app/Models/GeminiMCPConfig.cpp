/*
 * Builds the application's own MCP server entries by handing the executable and its three
 * server-mode flags to `GeminiMCPConfigCore`.
 */
#include "app/Models/GeminiMCPConfig.h"

#include "core/Engines/GeminiMCPConfigCore.h"

namespace mirovanti::GeminiMCPConfig {

Json sessionServers(const QString& executable)
{
    return GeminiMCPConfigCore::sessionServers(executable, QStringLiteral("--mcp"), QStringLiteral("--mcp-memory"),
                                               QStringLiteral("--mcp-browser"));
}

} // namespace mirovanti::GeminiMCPConfig
