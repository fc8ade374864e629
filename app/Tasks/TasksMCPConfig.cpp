/*
 * Reads and edits the tasks server's entry in a project's MCP configuration file. Turning the
 * entry on or off goes through ProjectMCPFile, whose errors reach the caller, while the check and
 * the repair go through JsonConfigFile with links refused. `enable` and the text for pasting take
 * the entry from the same function, so both start the same program with the same arguments. The
 * repair at launch runs on a pool thread over folder paths copied beforehand.
 */
#include "app/Tasks/TasksMCPConfig.h"

#include "app/Models/BrowserMCPConfig.h"
#include "core/Agent/MCPServerEntry.h"
#include "core/Foundation/JsonConfigFile.h"
#include "core/Models/AppPaths.h"
#include "app/Models/Project.h"
#include "app/Tasks/ProjectMCPFile.h"
#include "core/Tasks/TasksMCP.h"

#include <QFileInfo>
#include <QThreadPool>

namespace mirovanti::TasksMCPConfig {

namespace {

using JsonConfigFile::EditOutcome;
using JsonConfigFile::EditStep;

const std::string tasksKey = TasksMCP::serverName.toStdString();

// The "mcpServers" object of a project's configuration file, when there is one.
std::optional<Json> configuredServers(const QString& file)
{
    std::optional<JsonConfigFile::Contents> contents = JsonConfigFile::read(file, JsonConfigFile::Links::refused);
    if (!contents)
        return std::nullopt;
    // Moved out of `contents`, which ends with this function, so the result stands on its own. Any
    // other value under the key, such as a list, counts as no servers.
    if (const auto it = contents->root.find("mcpServers"); it != contents->root.end() && it->is_object())
        return std::move(*it);
    return std::nullopt;
}

} // namespace

QString executablePath()
{
    return QFileInfo(AppPaths::executable()).absoluteFilePath();
}

Json serverEntry(const QString& projectPath)
{
    return stdioServerEntry(executablePath(), { QStringLiteral("--mcp"), QStringLiteral("--project"), projectPath });
}

bool isEnabled(const QString& projectPath)
{
    const auto servers = configuredServers(ProjectMCPFile::path(projectPath));
    return servers && servers->contains(tasksKey);
}

void enable(const QString& projectPath)
{
    ProjectMCPFile::setServer(projectPath, tasksKey, serverEntry(projectPath), QStringLiteral("add the tasks server"));
}

void disable(const QString& projectPath)
{
    ProjectMCPFile::removeServer(projectPath, tasksKey, QStringLiteral("remove the tasks server"), false);
}

bool repair(const QString& file, const QString& executable)
{
    try {
        return JsonConfigFile::edit(
                   file,
                   [&](JsonConfigFile::Contents& contents) {
                       const auto servers = contents.root.find("mcpServers");
                       if (servers == contents.root.end() || !servers->is_object())
                           return EditStep::keep;
                       // True comes only from a written edit: when nothing was repointed the step
                       // is `keep`, and the file is not rewritten.
                       return BrowserMCPConfig::repoint(*servers, executable) ? EditStep::write : EditStep::keep;
                   },
                   ProjectMCPFile::encode, std::nullopt, JsonConfigFile::Links::refused)
            == EditOutcome::written;
    } catch (const Error&) {
        return false;
    }
}

QString configJSON(const QString& projectPath)
{
    const Json config = { { "mcpServers", { { tasksKey, serverEntry(projectPath) } } } };
    try {
        return QString::fromUtf8(dumpJsonPretty(config));
    } catch (const Json::exception&) {
        return QStringLiteral("{}");
    }
}

void repairAtLaunch(const std::vector<Project>& projects)
{
    // The repair writes this executable's path into the projects' files, so a copy that is not
    // packaged leaves them as they are.
    if (!AppPaths::isPackaged())
        return;
    QStringList folders;
    for (const Project& project : projects)
        if (!project.isRemote()) // a server's path means nothing here
            folders << project.path;
    if (folders.isEmpty())
        return;
    // The task owns its copies, as `projects` may be gone by the time it runs. `repair` turns an
    // Error into false, so one bad file does not end the loop.
    QThreadPool::globalInstance()->start([folders, executable = executablePath()] {
        for (const QString& folder : folders)
            repair(ProjectMCPFile::path(folder), executable);
    });
}

} // namespace mirovanti::TasksMCPConfig
