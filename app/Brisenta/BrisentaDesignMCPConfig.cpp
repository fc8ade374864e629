/*
 * Writes the small JSON file that tells an MCP client how to start this program as a design server
 * for one project, and returns the file's path. The client launches the command with the project
 * folder as an argument and talks to it over standard input and output.
 */
#include "app/Brisenta/BrisentaDesignMCPConfig.h"

#include "core/Brisenta/BrisentaDesignMCP.h"
#include "core/Foundation/Json.h"
#include "core/Foundation/SupportFiles.h"
#include "core/Models/AppPaths.h"

namespace mirovanti::BrisentaDesignMCPConfig {

namespace {

Json designServerEntry(const QString& projectPath)
{
    return {{"type", "stdio"},
            {"command", AppPaths::executable()},
            {"args", Json::array({"--mcp-design", "--project", projectPath})},
            {"env", Json::object()}};
}

} // namespace

std::optional<QString> agentConfigURL(const QUuid& projectID, const QString& projectPath)
{
    const QString folder = AppPaths::support(QStringLiteral("mcp"));
    // The folder also holds the files with the control server's token.
    makePrivateFolder(folder);
    // Named after the project's id, so configurations of different projects do not overwrite each
    // other.
    const QString path = folder + QStringLiteral("/design-") + uuidText(projectID) + QStringLiteral(".json");
    const Json config = {{"mcpServers", {{BrisentaDesignMCP::serverName.toStdString(), designServerEntry(projectPath)}}}};
    try {
        writeSupportFile(path, dumpJsonPretty(config));
    } catch (const Error&) {
        return std::nullopt;
    }
    return path;
}

} // namespace mirovanti::BrisentaDesignMCPConfig
