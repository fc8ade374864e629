/*
 * Builds the MCP server map for an agent launch, and the config file and denied tool patterns that
 * go with it. mcpServers() collects the app's own entries, cuts them to the allowlist and hands
 * them to claudeMCPServers(), which renames the browser server and merges the person's extra
 * servers. mcpConfigURL() writes a map to a file named after its content, and disallowedMCPTools()
 * turns the allowlist round into patterns. The browser entry carries the current port and token,
 * so a map built before the server listens holds port 0.
 */
#include "app/Agent/BrowserControlServer.h"

#include "core/Agent/BrowserMCP.h"
#include "core/Agent/MCPServerEntry.h"
#include "core/Brisenta/BrisentaDesignMCP.h"
#include "core/Design/DesignKnowledgeMCP.h"
#include "core/Design/DesignMCPConfiguration.h"
#include "core/Design/DesignStudioMCP.h"
#include "core/Engines/GeminiMCPConfigCore.h"
#include "core/Foundation/SupportFiles.h"
#include "core/Memory/MemoryMCP.h"
#include "app/Memory/MemoryMCPConfig.h"
#include "core/Models/AppEnv.h"
#include "core/Models/AppPaths.h"
#include "core/Tasks/TasksMCP.h"
#include "app/Tasks/TasksMCPConfig.h"

#include <QCryptographicHash>
#include <QtDebug>
#include <algorithm>

namespace mirovanti {

namespace {

// Serves only to tell which allowlist names to log as unknown; the filter itself compares with the
// entries that were built.
const QStringList& knownOwnNames()
{
    static const QStringList names = { BrowserMCP::serverName, TasksMCP::serverName, DesignKnowledgeMCP::serverName,
        DesignStudioMCP::serverName, MemoryMCP::serverName };
    return names;
}

} // namespace

Json BrowserControlServer::mcpServers(const std::optional<QString>& stage, const std::optional<QString>& projectPath,
    const std::optional<QStringList>& allowlist, const Json& extraServers, const std::optional<QString>& designRoot,
    const std::optional<DesignReadOnly>& designReadOnly) const
{
    const QString executable = AppPaths::executable();
    Environment browserEnv;
    AppEnv::set(QStringLiteral("PORT"), QString::number(m_port), browserEnv);
    AppEnv::set(QStringLiteral("TOKEN"), m_token, browserEnv);
    if (stage && !stage->isEmpty())
        AppEnv::set(QStringLiteral("STAGE"), *stage, browserEnv);

    Json result = Json::object();
    result[BrowserMCP::serverName.toStdString()]
        = stdioServerEntry(executable, { QStringLiteral("--mcp-browser") }, browserEnv);
    // The tasks and memory entries are built from the project path, so without one they are left
    // out.
    if (projectPath && !projectPath->isEmpty()) {
        result[TasksMCP::serverName.toStdString()] = TasksMCPConfig::serverEntry(*projectPath);
        result[MemoryMCP::serverName.toStdString()] = MemoryMCPConfig::serverEntry(*projectPath);
    }
    const Json design = DesignMCPConfiguration::servers(executable, designRoot,
        designReadOnly ? std::optional(designReadOnly->workPath) : std::nullopt,
        designReadOnly ? std::optional(designReadOnly->workProject) : std::nullopt, {}, false);
    // Entries are set by name, so a design server would replace an earlier entry of the same name.
    for (const auto& [name, value] : design.items())
        result[name] = value;

    // No allowlist keeps every own server, while an empty one keeps none. A list with one own name
    // and "foo" keeps that server, if it was built, and logs "foo" once, however often it appears.
    if (allowlist) {
        QStringList unknown;
        for (const QString& name : *allowlist)
            if (!knownOwnNames().contains(name) && !unknown.contains(name))
                unknown << name;
        std::sort(unknown.begin(), unknown.end());
        for (const QString& name : unknown)
            qInfo("Ignoring unknown agent MCP server: %s", qUtf8Printable(name));
        Json kept = Json::object();
        for (const auto& [name, value] : result.items())
            if (allowlist->contains(QString::fromStdString(name)))
                kept[name] = value;
        result = std::move(kept);
    }
    // The filter has to run before this call: the allowlist knows the browser server by its own
    // name, which is changed here. The extra servers join afterwards, so the allowlist does not
    // limit them.
    return claudeMCPServers(std::move(result), extraServers);
}

Json BrowserControlServer::claudeMCPServers(Json own, const Json& extraServers)
{
    // Holds both the old and the new name of the browser server, so an extra server can neither
    // replace the moved entry nor take the name it left. The comparison is exact, case included.
    static const QStringList reserved = { BrowserMCP::serverName, GeminiMCPConfigCore::browserServerName,
        QStringLiteral("brisenta-browser"), QStringLiteral("qelmar-browser"), TasksMCP::serverName,
        DesignKnowledgeMCP::serverName, DesignStudioMCP::serverName, MemoryMCP::serverName };
    const std::string browser = BrowserMCP::serverName.toStdString();
    if (const auto it = own.find(browser); it != own.end()) {
        // The value is moved out first, because erasing the key ends the iterator's validity.
        Json moved = std::move(*it);
        own.erase(browser);
        own[GeminiMCPConfigCore::browserServerName.toStdString()] = std::move(moved);
    }
    // Extra servers that are null or not an object are ignored.
    if (extraServers.is_object())
        for (const auto& [name, value] : extraServers.items())
            if (!reserved.contains(QString::fromStdString(name)))
                own[name] = value;
    return own;
}

std::optional<QString> BrowserControlServer::mcpConfigURL(const Json& servers)
{
    const QByteArray bytes = dumpJsonPretty(Json { { "mcpServers", servers } });
    const QString folder = AppPaths::support(QStringLiteral("mcp"));
    if (!makePrivateFolder(folder))
        return std::nullopt;
    // The first 8 bytes of the hash give 16 hex digits. Equal maps share one file and rewrite it
    // with the same bytes, while a change in any entry, such as a new port or token, gives another
    // file.
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).left(8).toHex();
    const QString path = folder + QStringLiteral("/agent-") + QString::fromLatin1(digest) + QStringLiteral(".json");
    try {
        writeSupportFile(path, bytes, 0600);
    } catch (const Error&) {
        return std::nullopt;
    }
    return path;
}

QStringList BrowserControlServer::disallowedMCPTools(const std::optional<QStringList>& allowlist)
{
    // No allowlist means no limit, so nothing is denied. An empty one denies the whole table,
    // which makes six patterns.
    if (!allowlist)
        return {};
    // The first name of a row is what the allowlist is checked for, the second part what gets
    // denied. The browser server is denied under both names because claudeMCPServers() renames it.
    const std::pair<QString, QStringList> table[] = {
        { BrowserMCP::serverName, { BrowserMCP::serverName, GeminiMCPConfigCore::browserServerName } },
        { TasksMCP::serverName, { TasksMCP::serverName } },
        { BrisentaDesignMCP::serverName, { BrisentaDesignMCP::serverName } },
        { DesignKnowledgeMCP::serverName, { DesignKnowledgeMCP::serverName } },
        { DesignStudioMCP::serverName, { DesignStudioMCP::serverName } },
    };
    QStringList out;
    for (const auto& [key, names] : table)
        if (!allowlist->contains(key))
            for (const QString& name : names)
                out << QStringLiteral("mcp__") + name;
    return out;
}

} // namespace mirovanti
