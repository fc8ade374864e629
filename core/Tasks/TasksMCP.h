#pragma once

// The tasks MCP server: one project's task board served to an agent over
// standard input and output. Every tool call reads the board as its files are
// now (TaskFile keeps the last read while nothing changed them); a call of a writing tool that changed the board saves it, under the
// board's lock, so the app and other agents never lose each other's edits.

#include "core/Foundation/Json.h"

#include <QString>
#include <functional>
#include <vector>

namespace mirovanti {

class TaskFile;
struct ProjectTask;
struct StdioMCPServer;
struct TaskPlan;

namespace TasksMCP {

inline const QString serverName = QStringLiteral("tasks");
// What the server tells a client at initialize; also given to the agents' briefing.
inline const QString instructions = QStringLiteral(
    "The project's task board, stored in .mirovanti/tasks/. Read it before planning, and record what you decide as "
    "tasks rather than in prose. Ids (P1, T1.2) are stable handles — the tools assign them.");

struct Tool {
    QString name;
    QString description;
    Json schema;
    // Whether a call may change the board, which is then saved.
    bool writes = false;
    // Works on the board in place and answers the result text; a refusal is
    // an MCPError.
    std::function<QString(TaskPlan& plan, const Json& arguments)> run;
};

// The seventeen board tools, in the order clients list them.
const std::vector<Tool>& tools();

// Runs the named tool of the table on the board of `file` and answers its
// text; an unreadable board, a refusal or a failed save is thrown, and then
// nothing is saved.
QString call(const TaskFile& file, const QString& name, const Json& arguments);

// A task as one line: "T1.2 [doing] Write the parser (high) 2/5 steps waiting on T1.1".
QString line(const ProjectTask& task, const TaskPlan& plan);
// The whole board as text: goal, counts, and each phase with its task lines.
QString outline(const TaskPlan& plan);

// The server of the board of `file`, which it keeps.
StdioMCPServer server(TaskFile file);

// Serves the board of the project folder until input ends, then exits with status 0.
[[noreturn]] void run(const QString& projectPath);

} // namespace TasksMCP
} // namespace mirovanti
