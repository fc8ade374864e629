#pragma once

#include <QString>

namespace mirovanti {

// The project memory MCP server (stdio). Until its tools exist it serves none.
namespace MemoryMCP {

inline const QString serverName = QStringLiteral("memory");
[[noreturn]] void run(const QString& projectPath);

} // namespace MemoryMCP
} // namespace mirovanti
