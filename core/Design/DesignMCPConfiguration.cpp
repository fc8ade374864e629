/*
 * Builds a JSON object with one entry per server name, both starting the same binary with
 * different arguments. A design root is considered first, then a work project, and only then the
 * includeUnchosen flag.
 */
#include "core/Design/DesignMCPConfiguration.h"

#include "core/Agent/MCPServerEntry.h"
#include "core/Design/DesignKnowledgeMCP.h"
#include "core/Design/DesignStudioMCP.h"

namespace mirovanti::DesignMCPConfiguration {

Json servers(const QString& binary, const std::optional<QString>& designRoot, const std::optional<QString>& workRoot,
             const std::optional<QUuid>& workProjectID, const Environment& environment, bool includeUnchosen)
{
    Json out = Json::object();
    out[DesignKnowledgeMCP::serverName.toStdString()] = stdioServerEntry(binary, {QStringLiteral("--mcp-design-knowledge")}, {});
    QStringList args = {QStringLiteral("--mcp-design-studio")};
    // An empty design root counts as none and falls through to the work project.
    if (designRoot && !designRoot->isEmpty()) {
        args << QStringLiteral("--project") << *designRoot;
        if (workRoot)
            args << QStringLiteral("--work") << *workRoot;
    } else if (workRoot && workProjectID) {
        // Both the work root and the project id are needed; a root alone counts as nothing chosen.
        args << QStringLiteral("--read-only") << QStringLiteral("--work-project") << uuidText(*workProjectID)
             << QStringLiteral("--work") << *workRoot;
    } else if (!includeUnchosen) {
        return out;
    }
    // With nothing chosen but includeUnchosen set, the arguments hold only the mode flag.
    out[DesignStudioMCP::serverName.toStdString()] = stdioServerEntry(binary, args, environment);
    return out;
}

} // namespace mirovanti::DesignMCPConfiguration
