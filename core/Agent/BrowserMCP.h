#pragma once

#include "core/Agent/BrowserMCPServer.h"
#include "core/Foundation/Environment.h"

#include <QString>
#include <optional>

namespace mirovanti {

// The browser MCP server as the program runs it ("--mcp-browser"): it finds
// the running app through its environment or the endpoint file, and starts
// the app when none is running.
namespace BrowserMCP {

inline const QString serverName = QStringLiteral("browser");
inline const QString appMissing
    = QStringLiteral("Mirovanti isn't running, and couldn't be started — open it and try again.");

[[noreturn]] void run();

// PORT (a decimal number above 0) and TOKEN (not empty) with STAGE from the
// environment; else the endpoint file with that stage.
std::optional<BrowserMCPServer::Endpoint> resolve(const Environment& environment);
// "mcp/endpoint.json" of the support folder, unless the process that wrote
// it has ended.
std::optional<BrowserMCPServer::Endpoint> fromFile(const QString& stage);
// Starts this program in its application role, detached from the engine;
// false where there is no display to show it on or it cannot be started.
bool launchApp();

} // namespace BrowserMCP
} // namespace mirovanti
