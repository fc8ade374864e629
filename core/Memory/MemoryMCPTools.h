#pragma once

// What the two memory MCP servers (MemoryMCP and its core variant
// MemoryMCPLite) share: their tools' descriptions and schemas, how they read
// arguments, the reading and remembering tools, and the wording of failures.
// Every operation works on the project's files on this machine.

#include "core/Foundation/Json.h"
#include "core/Foundation/StdioMCPServer.h"
#include "core/Memory/MemoryEntry.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace mirovanti::MemoryMCPTools {

// ---- tools/list entries -------------------------------------------------------------
Json searchTool();
Json readTool();
Json rememberTool();
Json verifyTool();

// ---- Arguments ----------------------------------------------------------------------
// Missing or null reads as absent; a value of another JSON type than the one
// read fails with an MCPError naming the field.
// A string argument trimmed of white space and line ends; none when it is
// absent or empty after trimming.
std::optional<QString> optional(const Json& arguments, const char* key);
// The trimmed, non-empty strings of a list argument, in order; empty when it is absent.
QStringList strings(const Json& arguments, const char* key);
// The search's "limit" (its schema holds it to a whole number from 1), held
// to the int range; 5 when absent.
int limit(const Json& arguments);
// "includeSuperseded": only the boolean true counts.
bool includeSuperseded(const Json& arguments);
// A yes/no argument such as "refresh"; false when absent.
bool flag(const Json& arguments, const char* key);

// ---- Tools --------------------------------------------------------------------------
// The search text for one entry: "<id> · <kind> · <status> · <title>", a line
// feed, and the excerpt cut to its first 300 characters.
QString hitBlock(const QString& id, MemoryKind kind, MemoryStatus status, const QString& title,
    const QString& excerpt);
// "memory_read": the entry in its file form.
QString read(const Json& arguments, const QString& projectPath);
// "memory_remember": checks the arguments, stores the entry and answers where it went.
QString remember(const Json& arguments, const QString& projectPath);

// Runs a tool; the memory store's failures come out as the MCPError the agent reads.
QString worded(const std::function<QString()>& tool);

// The ready line naming the memory folder of a project folder given as a clean absolute path.
QString readyLine(const QString& projectFolder);
// How the memory servers' refusals name a member: "`query` is required".
MCPSchema::Wording wording();

} // namespace mirovanti::MemoryMCPTools
