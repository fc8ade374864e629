#pragma once

#include <QString>

namespace mirovanti {

// The tasks server's entry in a project's ".mcp.json", where Claude Code
// finds the project's MCP servers.
namespace TasksMCPConfig {

// The program's own executable as an absolute path: what a server entry starts.
QString executablePath();

// The file lists a server under "tasks", whatever its entry holds; false when
// the file is missing, unreadable or not such an object.
bool isEnabled(const QString& projectPath);

} // namespace TasksMCPConfig
} // namespace mirovanti
