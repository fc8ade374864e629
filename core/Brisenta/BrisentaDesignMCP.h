#pragma once

// The canvas design MCP server (stdio), started by the design agent as
// `mirovanti --mcp-design --project <root>`: `design_shot` hands back an
// artboard's picture from the shot store, `design_search` searches the
// canvas memory, and `design_pick` asks the running app, through its
// loopback pick bridge, to put choice cards before the person. It reads the
// design folder straight from disk and keeps nothing between calls.

#include "core/Foundation/StdioMCPServer.h"

#include <QString>
#include <optional>
#include <vector>

namespace mirovanti {

namespace BrisentaDesignMCP {

inline const QString serverName = QStringLiteral("design");

// "<root>/.mirovanti/design", after the metadata folder's own move.
QString designDir(const QString& projectPath);
// The server over a design folder.
StdioMCPServer server(const QString& designDir);
[[noreturn]] void run(const QString& projectPath);

// The artboard an agent named, one ".tsx" dropped; throws MCPError.
QString artboardName(const Json& arguments);

struct Hit {
    QString kind;
    QString title;
    QString path;
    QString body;

    // "title — kind · path", a line feed, and the body cut at 600 characters.
    QString rendered() const;
};
// Best first; throws MCPError when the folder has no memory to search.
std::vector<Hit> search(const QString& designDir, const QString& query, int limit);

struct Bridge {
    int port = 0;
    QString token;
};
// The running app's pick bridge from "mcp/design-endpoint.json"; none when
// the file is unusable or names a process that has ended.
std::optional<Bridge> bridge();
// The sentence the agent reads for the bridge's answer.
QString read(const Json& answer);

} // namespace BrisentaDesignMCP
} // namespace mirovanti
