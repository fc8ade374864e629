#pragma once

#include <QString>

namespace mirovanti {

// The task board MCP server (stdio). Until its tools exist it serves none.
namespace TasksMCP {

inline const QString serverName = QStringLiteral("tasks");
// What the server tells a client at initialize; also given to the agents' briefing.
inline const QString instructions = QStringLiteral(
    "The project's task board, stored in .mirovanti/tasks/. Read it before planning, and record what you decide as "
    "tasks rather than in prose. Ids (P1, T1.2) are stable handles — the tools assign them.");
[[noreturn]] void run(const QString& projectPath);

} // namespace TasksMCP
} // namespace mirovanti
