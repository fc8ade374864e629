#pragma once

#include <QString>

namespace mirovanti {

// The task board MCP server (stdio). Until its tools exist it serves none.
namespace TasksMCP {

inline const QString serverName = QStringLiteral("tasks");
[[noreturn]] void run(const QString& projectPath);

} // namespace TasksMCP
} // namespace mirovanti
