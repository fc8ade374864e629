#include "Tasks/TasksMCPConfig.h"

#include "Foundation/Json.h"
#include "Models/AppPaths.h"
#include "Tasks/TasksMCP.h"

#include <QFile>
#include <QFileInfo>

namespace mirovanti::TasksMCPConfig {

namespace {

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

} // namespace

QString executablePath()
{
    return QFileInfo(AppPaths::executable()).absoluteFilePath();
}

bool isEnabled(const QString& projectPath)
{
    const auto servers = configuredServers(projectPath + QStringLiteral("/.mcp.json"));
    return servers && servers->contains(TasksMCP::serverName.toStdString());
}

} // namespace mirovanti::TasksMCPConfig
