#pragma once

#include <QString>

namespace mirovanti {

// The browser MCP server (stdio). Until its tools exist it serves none.
namespace BrowserMCP {

inline const QString serverName = QStringLiteral("browser");
[[noreturn]] void run();

} // namespace BrowserMCP
} // namespace mirovanti
