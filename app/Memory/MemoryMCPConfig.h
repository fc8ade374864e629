#pragma once

// The memory server's entry in a project's ".mcp.json", where Claude Code
// finds the project's MCP servers: added and removed beside the tasks
// server's, leaving every other server and key of the file as it was.

#include "core/Foundation/Json.h"

#include <QString>

namespace mirovanti::MemoryMCPConfig {

// {"type": "stdio", "command": <our executable>, "args": ["--mcp-memory", "--project", <path>], "env": {}}
Json serverEntry(const QString& projectPath);

// Adds or replaces the "memory" entry, making the file when there is none.
// Enabling and disabling both refuse a file that is there but is not a
// readable JSON object, or whose "mcpServers" is not one: it is left
// untouched and an Error names it. A rewrite keeps the file's mode.
void enable(const QString& projectPath);
// Removes the "memory" entry; the file goes when nothing else was in it.
// Nothing to do without a file.
void disable(const QString& projectPath);

} // namespace mirovanti::MemoryMCPConfig
