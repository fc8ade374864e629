#pragma once

#include <QString>

namespace mirovanti {

// The canvas design MCP server (stdio). Until its tools exist it serves none.
namespace BrisentaDesignMCP {

inline const QString serverName = QStringLiteral("design");
[[noreturn]] void run(const QString& projectPath);

} // namespace BrisentaDesignMCP
} // namespace mirovanti
