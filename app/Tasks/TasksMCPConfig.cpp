#include "Tasks/TasksMCPConfig.h"

#include "Agent/BrowserMCPConfig.h"
#include "Agent/MCPServerEntry.h"
#include "Foundation/JsonConfigFile.h"
#include "Models/AppPaths.h"
#include "Models/Project.h"
#include "Tasks/TasksMCP.h"

#include <QFile>
#include <QThreadPool>

namespace mirovanti::TasksMCPConfig {

namespace {

using JsonConfigFile::EditOutcome;
using JsonConfigFile::EditStep;

const std::string tasksKey = TasksMCP::serverName.toStdString();

QString projectConfigFile(const QString& projectPath)
{
    return projectPath + QStringLiteral("/.mcp.json");
}

// The "mcpServers" object of a configuration file, when there is one.
std::optional<Json> configuredServers(const QString& file)
{
    QFile config(file);
    if (!config.open(QIODevice::ReadOnly))
        return std::nullopt;
    try {
        Json root = parseJson(config.readAll());
        if (root.is_object())
            if (const auto it = root.find("mcpServers"); it != root.end() && it->is_object())
                return std::move(*it);
    } catch (const DecodeError&) {
    }
    return std::nullopt;
}

QByteArray projectConfigBytes(const Json& root)
{
    return dumpJsonPretty(root) + '\n';
}

// The outcome of an edit that a person asked for, as its failure.
void requireEdited(EditOutcome outcome, const QString& file, const QString& action)
{
    if (outcome == EditOutcome::notAnObject)
        throw Error(QStringLiteral("Could not %1: %2 is not a readable JSON object, so it was left as it is.")
                        .arg(action, file));
    if (outcome == EditOutcome::busy)
        throw Error(QStringLiteral("Could not %1: %2 kept changing while it was being edited.").arg(action, file));
}

} // namespace

QString executablePath()
{
    return AppPaths::executable();
}

Json serverEntry(const QString& projectPath)
{
    return stdioServerEntry(executablePath(), { QStringLiteral("--mcp"), QStringLiteral("--project"), projectPath });
}

bool isEnabled(const QString& projectPath)
{
    const auto servers = configuredServers(projectConfigFile(projectPath));
    return servers && servers->contains(tasksKey);
}

void enable(const QString& projectPath)
{
    const QString file = projectConfigFile(projectPath);
    const QString action = QStringLiteral("add the tasks server");
    bool serversNotAnObject = false;
    const EditOutcome outcome = JsonConfigFile::edit(
        file,
        [&](JsonConfigFile::Contents& contents) {
            Json& servers = contents.root["mcpServers"];
            if (servers.is_null())
                servers = Json::object();
            // The person's value is not ours to replace.
            serversNotAnObject = !servers.is_object();
            if (serversNotAnObject)
                return EditStep::keep;
            servers[tasksKey] = serverEntry(projectPath);
            return EditStep::write;
        },
        projectConfigBytes);
    requireEdited(outcome, file, action);
    if (serversNotAnObject)
        throw Error(
            QStringLiteral("Could not %1: \"mcpServers\" in %2 is not an object, so the file was left as it is.")
                .arg(action, file));
}

void disable(const QString& projectPath)
{
    const QString file = projectConfigFile(projectPath);
    const EditOutcome outcome = JsonConfigFile::edit(
        file,
        [](JsonConfigFile::Contents& contents) {
            if (!contents.hadContent)
                return EditStep::keep;
            Json& root = contents.root;
            Json& servers = root["mcpServers"];
            if (servers.is_null())
                servers = Json::object();
            if (!servers.is_object())
                return EditStep::keep; // there is no entry of ours to take out
            servers.erase(tasksKey);
            return servers.empty() && root.size() == 1 ? EditStep::remove : EditStep::write;
        },
        projectConfigBytes);
    // Nothing to take out of a file that is not a configuration.
    if (outcome == EditOutcome::busy)
        requireEdited(outcome, file, QStringLiteral("remove the tasks server"));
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
                       return BrowserMCPConfig::repoint(*servers, executable) ? EditStep::write : EditStep::keep;
                   },
                   projectConfigBytes)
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
    if (!AppPaths::isPackaged())
        return;
    QStringList folders;
    for (const Project& project : projects)
        if (!project.isRemote()) // a server's path means nothing here
            folders << project.path;
    if (folders.isEmpty())
        return;
    QThreadPool::globalInstance()->start([folders, executable = executablePath()] {
        for (const QString& folder : folders)
            repair(projectConfigFile(folder), executable);
    });
}

} // namespace mirovanti::TasksMCPConfig
