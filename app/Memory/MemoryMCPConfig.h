#pragma once

// The memory server's entry in a project's ".mcp.json", where Claude Code
// finds the project's MCP servers: added and removed beside the tasks
// server's, leaving every other server and key of the file as it was.

#include "Foundation/Json.h"

#include <QString>

namespace mirovanti::MemoryMCPConfig {

// {"type": "stdio", "command": <our executable>, "args": ["--mcp-memory", "--project", <path>], "env": {}}
Json serverEntry(const QString& projectPath);

// Adds or replaces the "memory" entry, making the file when there is none.
// A file that is there but cannot be read, is not a JSON object or has an
// "mcpServers" that is not one is left untouched: both throw an Error naming
// it, as does a failed write or removal. A rewrite keeps the file's mode.
void enable(const QString& projectPath);
// Removes the "memory" entry; removes the file when nothing else was in it.
// Nothing to do without a file.
void disable(const QString& projectPath);

} // namespace mirovanti::MemoryMCPConfig
