#pragma once

// The core library's own memory MCP server: the memory server's reading and
// remembering tools without its search index. Its search ranks the entries
// by the words they share with the query. No mode of the program starts it;
// a host daemon serves it through run().

#include "core/Foundation/Json.h"
#include "core/Foundation/StdioMCPServer.h"
#include "core/Memory/MemoryEntry.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace mirovanti::MemoryMCPLite {

inline const QString serverName = QStringLiteral("memory");
inline const QString instructions = QStringLiteral(
    "Project memory lives in .mirovanti/memory/ — search it before changing direction (choosing a library, changing "
    "architecture, abandoning something), and if a decision contradicts the change, stop and ask the person. "
    "Remember after deciding or after a dead end. Do not trust a needs-review entry before checking its sources.");

// memory_search, memory_read and memory_remember as tools/list shows them.
const Json& tools();

// Runs the named tool; failures are thrown with the text the agent reads.
QString call(const QString& name, const Json& arguments, const QString& projectPath);

// The entries sharing words with the query, best first, at most `limit` (at
// least one): 3 for each query word in the title, tags or id, 1 for each in
// the body; ties in id order. Superseded entries only when asked for.
std::vector<MemoryEntry> search(const QString& query, int limit, bool includeSuperseded, const QString& projectPath);
// The body's lines without empty ones and Markdown headings, joined by spaces.
QString excerpt(const QString& body);
// The lower-case runs of letters, marks and numbers of at least two characters.
QStringList words(const QString& text);

// The server of the project's memory, as run() serves it.
StdioMCPServer server(const QString& projectPath);
// Serves the project's memory until input ends, then exits with status 0.
[[noreturn]] void run(const QString& projectPath);

} // namespace mirovanti::MemoryMCPLite
