#include "Memory/MemoryMCPConfig.h"

#include "Foundation/JsonConfigFile.h"
#include "Memory/MemoryMCP.h"
#include "Tasks/TasksMCPConfig.h"

#include <QFile>

namespace mirovanti::MemoryMCPConfig {

namespace {

QString projectConfigPath(const QString& projectPath)
{
    return projectPath + QStringLiteral("/.mcp.json");
}

// The file's contents, refused when there is something we must not replace.
JsonConfigFile::Contents readProjectConfig(const QString& path)
{
    auto contents = JsonConfigFile::read(path);
    if (!contents)
        throw Error(QStringLiteral("%1 could not be read as a JSON object; it was left as it is.").arg(path));
    const auto servers = contents->root.find("mcpServers");
    if (servers != contents->root.end() && !servers->is_object())
        throw Error(QStringLiteral("The \"mcpServers\" of %1 is not an object; the file was left as it is.").arg(path));
    return std::move(*contents);
}

void writeProjectConfig(const QString& path, const JsonConfigFile::Contents& before, const Json& root)
{
    if (!JsonConfigFile::update(path, before, root))
        throw Error(QStringLiteral("%1 could not be written.").arg(path));
}

} // namespace

Json serverEntry(const QString& projectPath)
{
    return {{"type", "stdio"},
        {"command", TasksMCPConfig::executablePath()},
        {"args", {"--mcp-memory", "--project", projectPath}},
        {"env", Json::object()}};
}

void enable(const QString& projectPath)
{
    const QString path = projectConfigPath(projectPath);
    const JsonConfigFile::Contents before = readProjectConfig(path);
    Json root = before.root;
    root["mcpServers"][MemoryMCP::serverName.toStdString()] = serverEntry(projectPath);
    writeProjectConfig(path, before, root);
}

void disable(const QString& projectPath)
{
    const QString path = projectConfigPath(projectPath);
    if (!QFile::exists(path))
        return;
    const JsonConfigFile::Contents before = readProjectConfig(path);
    Json root = before.root;
    Json servers = root.value("mcpServers", Json::object());
    servers.erase(MemoryMCP::serverName.toStdString());
    // A file that held nothing but our entry goes.
    if (servers.empty() && root.size() == root.count("mcpServers")) {
        if (!QFile::remove(path))
            throw Error(QStringLiteral("%1 could not be removed.").arg(path));
        return;
    }
    root["mcpServers"] = std::move(servers);
    writeProjectConfig(path, before, root);
}

} // namespace mirovanti::MemoryMCPConfig
