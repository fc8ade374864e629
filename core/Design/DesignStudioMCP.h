#pragma once

#include <QString>

namespace mirovanti {

// The design-studio MCP server (stdio). Until its tools exist it serves none.
namespace DesignStudioMCP {

inline const QString serverName = QStringLiteral("design-studio");
// Adds the design team tools to the tool tables.
void registerTeamTools();
[[noreturn]] void run(const QString& projectPath, const QString& workPath);
// Refuses an absent or malformed id with a message and status 64.
[[noreturn]] void runReadOnly(const QString& workProject, const QString& workPath);

} // namespace DesignStudioMCP
} // namespace mirovanti
