#pragma once

// A project's ".mcp.json", where Claude Code finds the project's MCP servers,
// as our entries in it are added and removed: one member of "mcpServers"
// changes, every other server and key stays, and a writer the person runs
// at the same time never loses its change.

#include "core/Foundation/Json.h"

#include <QString>

namespace mirovanti::ProjectMCPFile {

// "<project>/.mcp.json".
QString path(const QString& projectPath);
// How the file is written: indented, keys sorted, one final line feed.
QByteArray encode(const Json& root);

// Sets the entry `name` under "mcpServers", making the file when there is
// none. A file that is there but is not a readable JSON object (a link in
// its place, a FIFO or a device among them), or whose
// "mcpServers" is not an object, is left as it is and an Error naming it
// (and `action`) is thrown; so is a failed write.
void setServer(const QString& projectPath, const std::string& name, const Json& entry, const QString& action);
// Removes the entry `name`; the file goes when nothing else was in it, and
// nothing happens without a file. A file we cannot take apart throws as
// above when `strict`, and is otherwise left alone without a word.
void removeServer(const QString& projectPath, const std::string& name, const QString& action, bool strict);

} // namespace mirovanti::ProjectMCPFile
