#pragma once

#include <QString>
#include <QUuid>
#include <optional>

namespace mirovanti {

// The MCP configuration a canvas design agent starts with: our executable in
// its canvas design server mode for the project.
namespace BrisentaDesignMCPConfig {

// Writes "mcp/design-<UUID>.json" in the support folder (rewritten each time,
// so it names the running executable); none when it cannot be written.
std::optional<QString> agentConfigURL(const QUuid& projectID, const QString& projectPath);

} // namespace BrisentaDesignMCPConfig
} // namespace mirovanti
