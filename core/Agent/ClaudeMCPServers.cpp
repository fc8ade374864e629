#include "Agent/ClaudeMCPServers.h"

#include "Foundation/Defaults.h"
#include "Foundation/JsonConfigFile.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace mirovanti::ClaudeMCPServers {

namespace {

// A file that is missing, unreadable or not an object reads as empty.
Json readRoot(const QString& path)
{
    const auto contents = JsonConfigFile::read(path);
    return contents ? contents->root : Json::object();
}

const Json* member(const Json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

const Json* projectEntry(const Json& root, const QString& projectPath)
{
    const Json* projects = member(root, "projects");
    if (!projects || !projects->is_object())
        return nullptr;
    const QString standardized = QDir::cleanPath(projectPath);
    const QString resolved = QFileInfo(standardized).canonicalFilePath();
    for (const QString& key : {projectPath, standardized, resolved}) {
        if (key.isEmpty())
            continue;
        const Json* entry = member(*projects, key.toStdString().c_str());
        if (entry && entry->is_object())
            return entry;
    }
    return nullptr;
}

QSet<QString> names(const Json* list)
{
    const QStringList texts = list ? stringArray(*list).value_or(QStringList()) : QStringList();
    return QSet<QString>(texts.begin(), texts.end());
}

// The servers of one "mcpServers" object, by name; entries that are not objects are skipped.
std::vector<Server> scopeServers(const Json* servers, Scope scope)
{
    std::vector<Server> out;
    if (!servers || !servers->is_object())
        return out;
    for (const auto& [key, entry] : servers->items()) // nlohmann keeps keys sorted
        if (entry.is_object())
            out.push_back({QString::fromStdString(key), scope});
    return out;
}

} // namespace

std::vector<Server> servers(const QString& configURL, const QString& projectPath)
{
    const Json root = readRoot(configURL);
    const Json* project = projectEntry(root, projectPath);
    const Json shared = readRoot(projectPath + QStringLiteral("/.mcp.json"));
    std::vector<Server> out = scopeServers(member(root, "mcpServers"), Scope::user);
    for (const auto& [list, scope] : {std::pair {project ? member(*project, "mcpServers") : nullptr, Scope::local},
                                      std::pair {member(shared, "mcpServers"), Scope::project}}) {
        const std::vector<Server> more = scopeServers(list, scope);
        out.insert(out.end(), more.begin(), more.end());
    }
    return out;
}

QStringList removeArguments(const QString& name, Scope scope)
{
    return {QStringLiteral("mcp"), QStringLiteral("remove"), QStringLiteral("-s"), toString(scope), name};
}

QString configURL(const std::optional<QString>& configDirectory)
{
    QString folder = configDirectory.value_or(QString());
    if (folder.isEmpty())
        folder = QDir::homePath();
    else if (folder == QLatin1String("~") || folder.startsWith(QLatin1String("~/")))
        folder = QDir::homePath() + folder.mid(1);
    return folder + QStringLiteral("/.claude.json");
}

Json sessionServers(const QString& configURL, const QString& projectPath, const QSet<QString>& disabled)
{
    const Json root = readRoot(configURL);
    const Json* project = projectEntry(root, projectPath);
    const Json* approveAll = project ? member(*project, "enableAllProjectMcpServers") : nullptr;
    const bool all = approveAll && approveAll->is_boolean() && approveAll->get<bool>();
    const QSet<QString> approved = names(project ? member(*project, "enabledMcpjsonServers") : nullptr);
    const QSet<QString> rejected = names(project ? member(*project, "disabledMcpjsonServers") : nullptr);

    Json result = Json::object();
    const Json shared = readRoot(projectPath + QStringLiteral("/.mcp.json"));
    if (const Json* servers = member(shared, "mcpServers"); servers && servers->is_object()) {
        for (const auto& [key, entry] : servers->items()) {
            const QString name = QString::fromStdString(key);
            if ((all || approved.contains(name)) && !rejected.contains(name))
                result[key] = entry;
        }
    }
    if (const Json* local = project ? member(*project, "mcpServers") : nullptr; local && local->is_object())
        for (const auto& [key, entry] : local->items())
            result[key] = entry;
    for (const QString& name : disabled)
        result.erase(name.toStdString());
    return result;
}

QSet<QString> disabled(const QUuid& projectID, const Defaults& defaults)
{
    const QVariant value = defaults.value(QStringLiteral("mcpDisabledServers.") + uuidText(projectID));
    const int type = value.typeId();
    if (type != QMetaType::QVariantList && type != QMetaType::QStringList)
        return {};
    QSet<QString> out;
    for (const QVariant& item : value.toList()) {
        if (item.typeId() != QMetaType::QString)
            return {};
        out.insert(item.toString());
    }
    return out;
}

QStringList disallowedTools(const QSet<QString>& disabled)
{
    QStringList sorted(disabled.begin(), disabled.end());
    std::sort(sorted.begin(), sorted.end());
    for (QString& name : sorted)
        name.prepend(QStringLiteral("mcp__"));
    return sorted;
}

Status status(const QString& text)
{
    const QString lower = text.toLower();
    if (lower.startsWith(QLatin1String("connected")))
        return {Status::Kind::connected, {}};
    if (lower.contains(QLatin1String("auth")))
        return {Status::Kind::needsAuth, {}};
    if (lower.contains(QLatin1String("fail")) || lower.contains(QLatin1String("error")))
        return {Status::Kind::failed, {}};
    if (lower.contains(QLatin1String("pending")) || lower.contains(QLatin1String("connecting")))
        return {Status::Kind::pending, {}};
    return {Status::Kind::unknown, text};
}

QHash<QString, Status> parseStatus(const Json& reply)
{
    QHash<QString, Status> out;
    const Json* servers = member(reply, "mcpServers");
    if (!servers || !servers->is_array()
        || !std::all_of(servers->begin(), servers->end(), [](const Json& v) { return v.is_object(); }))
        return out;
    for (const Json& server : *servers) {
        const Json* name = member(server, "name");
        const Json* state = member(server, "status");
        if (name && name->is_string() && state && state->is_string())
            out.insert(QString::fromStdString(name->get<std::string>()),
                       status(QString::fromStdString(state->get<std::string>())));
    }
    return out;
}

} // namespace mirovanti::ClaudeMCPServers
