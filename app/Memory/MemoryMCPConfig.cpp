/*
 * Describes how to launch the memory server and files that entry under one server name, the same
 * for adding and removing, so disabling finds what enabling wrote.
 */
#include "app/Memory/MemoryMCPConfig.h"

#include "core/Agent/MCPServerEntry.h"
#include "core/Memory/MemoryMCP.h"
#include "app/Tasks/ProjectMCPFile.h"
#include "app/Tasks/TasksMCPConfig.h"

namespace mirovanti::MemoryMCPConfig {

Json serverEntry(const QString& projectPath)
{
    // The process entry reads these words back: the first flag picks the memory mode, and the
    // element after "--project" becomes its project path.
    return stdioServerEntry(TasksMCPConfig::executablePath(),
        {QStringLiteral("--mcp-memory"), QStringLiteral("--project"), projectPath});
}

void enable(const QString& projectPath)
{
    ProjectMCPFile::setServer(projectPath, MemoryMCP::serverName.toStdString(), serverEntry(projectPath),
        QStringLiteral("add the memory server"));
}

void disable(const QString& projectPath)
{
    ProjectMCPFile::removeServer(
        projectPath, MemoryMCP::serverName.toStdString(), QStringLiteral("remove the memory server"), true);
}

} // namespace mirovanti::MemoryMCPConfig
