#include "core/Tasks/TasksMCP.h"

#include "core/Foundation/StdioMCPServer.h"
#include "core/Tasks/ProjectDirectory.h"
#include "core/Tasks/TaskFile.h"

#include <algorithm>

namespace mirovanti::TasksMCP {

QString call(const TaskFile& file, const QString& name, const Json& arguments)
{
    const std::vector<Tool>& table = tools();
    const auto tool = std::find_if(table.begin(), table.end(), [&](const Tool& entry) { return entry.name == name; });
    if (tool == table.end())
        throw MCPError(QStringLiteral("unknown tool: ") + name);
    if (!tool->writes) {
        TaskPlan plan = file.read();
        return tool->run(plan, arguments);
    }
    // Under the board's lock, saved only when the tool changed it (a board's
    // time is that of its latest task, which an edit stamps); a refusal
    // leaves it unsaved. The edit runs again should another writer store
    // the board first.
    QString text;
    file.update([&](TaskPlan& plan) { text = tool->run(plan, arguments); });
    return text;
}

StdioMCPServer server(TaskFile file)
{
    StdioMCPServer server {.name = serverName, .instructions = instructions};
    for (const Tool& tool : tools())
        server.tools.push_back(MCPSchema::tool(tool.name, tool.description, tool.schema));
    // Without phases, or a phase without its tasks, the call would wipe tasks: an agent that meant to change the
    // goal or rename a phase is told which tool does.
    server.wording.absentRefusals.insert(QStringLiteral("plan_write.phases"),
        QStringLiteral("%1 is required: plan_write replaces the whole board; goal_set changes only the goal"));
    server.wording.absentRefusals.insert(QStringLiteral("plan_write.phases[].tasks"),
        QStringLiteral("%1 is required: plan_write replaces the whole board; phase_update changes only a phase's title "
                       "and summary"));
    server.call = [file = std::move(file)](const QString& name, const Json& arguments) {
        return StdioMCPServer::textResult(call(file, name, arguments));
    };
    return server;
}

void run(const QString& projectPath)
{
    const TaskFile file(StdioMCPServer::projectFolder(projectPath));
    // The board's former single-file name, whatever form the board has now.
    server(file).run(QStringLiteral("[tasks-mcp] tasks MCP ready — ")
        + ProjectDirectory::child(file.directoryPath(), QStringLiteral("tasks.json")));
}

} // namespace mirovanti::TasksMCP
