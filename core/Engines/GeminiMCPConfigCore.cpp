/*
 * Keeps our MCP server entries in agy's shared configuration file and carries what differs between
 * sessions in environment variables. The launching side builds the entries, merges them into the
 * file or takes them out, and derives the variables from the servers of one session. The server
 * side reads those variables to learn whether it is live and for which project. A server that is
 * not live can still speak the protocol, offering no tools, so the client gets proper answers from
 * an entry that stays in the file.
 */
#include "core/Engines/GeminiMCPConfigCore.h"

#include "core/Agent/MCPServerEntry.h"
#include "core/Design/DesignKnowledgeMCP.h"
#include "core/Design/DesignStudioMCP.h"
#include "core/Foundation/JsonConfigFile.h"
#include "core/Foundation/JsonRpcStdio.h"
#include "core/Memory/MemoryMCP.h"
#include "core/Models/AppEnv.h"
#include "core/Tasks/TasksMCP.h"

#include <QFileInfo>
#include <algorithm>

#include <cstdlib>
#include <unistd.h>

namespace mirovanti::GeminiMCPConfigCore {

namespace {

// agy's entries of our session-scoped servers carry no "type".
Json entry(const QString& executable, const QStringList& args)
{
    Json server = stdioServerEntry(executable, args);
    server.erase("type");
    return server;
}

QStringList arguments(const Json& servers, const QString& name)
{
    // A missing server, an entry that is no object and args that are no list of strings all give
    // an empty list, so callers can search the result without checks.
    const auto it = servers.find(name.toStdString());
    if (it == servers.end() || !it->is_object())
        return {};
    const auto args = it->find("args");
    return args == it->end() ? QStringList() : stringArray(*args).value_or(QStringList());
}

QString valueAfter(const QString& flag, const QStringList& args)
{
    // A flag in last place has no value: for the single argument --project, at is 0 and 0 + 1 < 1
    // fails, so the result is empty.
    const qsizetype at = args.indexOf(flag);
    return at >= 0 && at + 1 < args.size() ? args[at + 1] : QString();
}

// The file `ensure` and `remove` work on.
QString agyConfigTarget(const QString& home)
{
    return url(homeOverride().value_or(home));
}

bool writeAgyConfig(const QString& path, const JsonConfigFile::Contents& before, const Json& root)
{
    // Existence has to be asked before the write, since afterwards the file would be there either
    // way and a new one could not be told apart.
    const bool existed = QFileInfo::exists(path);
    return JsonConfigFile::update(path, before, root, existed ? std::nullopt : std::optional(0600));
}

} // namespace

const QStringList& ownNames()
{
    static const QStringList names = {browserServerName, TasksMCP::serverName, MemoryMCP::serverName,
                                      DesignKnowledgeMCP::serverName, DesignStudioMCP::serverName};
    return names;
}

std::optional<QString>& homeOverride()
{
    static std::optional<QString> folder;
    return folder;
}

QString url(const QString& home)
{
    return home + QStringLiteral("/.gemini/config/mcp_config.json");
}

Json sessionServers(const QString& executable, const QString& tasksFlag, const QString& memoryFlag,
                    const QString& browserFlag)
{
    Json servers = Json::object();
    // The two design servers keep their type and get no session flag; the three below lose the
    // type and are told to read their session from the environment.
    servers[DesignKnowledgeMCP::serverName.toStdString()] =
        stdioServerEntry(executable, {QStringLiteral("--mcp-design-knowledge")});
    servers[DesignStudioMCP::serverName.toStdString()] =
        stdioServerEntry(executable, {QStringLiteral("--mcp-design-studio")});
    servers[browserServerName.toStdString()] = entry(executable, {browserFlag, sessionEnvironmentFlag});
    servers[TasksMCP::serverName.toStdString()] = entry(executable, {tasksFlag, sessionEnvironmentFlag});
    servers[MemoryMCP::serverName.toStdString()] = entry(executable, {memoryFlag, sessionEnvironmentFlag});
    return servers;
}

bool ensure(const Json& ownServers, const QString& home)
{
    const QString path = agyConfigTarget(home);
    const std::optional<JsonConfigFile::Contents> before = JsonConfigFile::read(path);
    if (!before)
        return false;
    Json root = before->root;
    // Indexing adds a null value when the key is missing, so a missing key and a value of the
    // wrong kind both become an empty object here.
    Json& servers = root["mcpServers"];
    if (!servers.is_object())
        servers = Json::object();
    if (ownServers.is_object())
        for (const auto& [name, value] : ownServers.items())
            servers[name] = value;
    return writeAgyConfig(path, *before, root);
}

bool remove(const QString& home)
{
    const QString path = agyConfigTarget(home);
    const std::optional<JsonConfigFile::Contents> before = JsonConfigFile::read(path);
    if (!before)
        return false;
    // Without content there is nothing to take out, and returning here avoids writing a file just
    // to remove entries from it.
    if (!before->hadContent)
        return true;
    Json root = before->root;
    Json& servers = root["mcpServers"];
    if (!servers.is_object())
        servers = Json::object();
    bool held = false;
    // The erase stands left of the ||, so it runs for each name. The other way round, the first
    // hit would short-circuit the rest and leave their entries in the file.
    for (const QString& name : ownNames())
        held = servers.erase(name.toStdString()) > 0 || held;
    if (!held)
        return true;
    return writeAgyConfig(path, *before, root);
}

Environment sessionEnvironment(const Json& servers)
{
    Environment env;
    const auto has = [&](const QString& name) { return servers.is_object() && servers.contains(name.toStdString()); };
    QStringList live;
    for (const QString& name : ownNames())
        if (has(name))
            live << name;
    // Sorting makes the value depend only on which servers are live, not on the order of ownNames.
    std::sort(live.begin(), live.end());
    AppEnv::set(serversVariable, live.join(QLatin1Char(',')), env);

    if (has(browserServerName)) {
        const Json& browser = servers[browserServerName.toStdString()];
        const auto vars = browser.is_object() ? browser.find("env") : browser.end();
        // The browser's variables are taken all or none: a single value that is not a string
        // leaves them all out, which also keeps get from throwing halfway.
        if (browser.is_object() && vars != browser.end() && vars->is_object()
            && std::all_of(vars->begin(), vars->end(), [](const Json& v) { return v.is_string(); }))
            for (const auto& [name, value] : vars->items())
                env.insert(QString::fromStdString(name), QString::fromStdString(value.get<std::string>()));
    }
    if (has(TasksMCP::serverName) || has(MemoryMCP::serverName)) {
        const QString flag = QStringLiteral("--project");
        // The tasks server's project decides; the memory server's is used when the first is absent
        // or empty.
        QString project = valueAfter(flag, arguments(servers, TasksMCP::serverName));
        if (project.isEmpty())
            project = valueAfter(flag, arguments(servers, MemoryMCP::serverName));
        AppEnv::set(projectVariable, project, env);
    }
    if (has(DesignStudioMCP::serverName)) {
        const QStringList args = arguments(servers, DesignStudioMCP::serverName);
        // The read-only flag decides which variable carries the project. With --read-only
        // --work-project P, the design project is set empty and the work project to P; without the
        // flag, the value after --project goes to the design project and the work project is
        // empty.
        const bool readOnly = args.contains(QStringLiteral("--read-only"));
        AppEnv::set(designProjectVariable, readOnly ? QString() : valueAfter(QStringLiteral("--project"), args), env);
        AppEnv::set(designWorkProjectVariable,
                    readOnly ? valueAfter(QStringLiteral("--work-project"), args) : QString(), env);
        AppEnv::set(designWorkVariable, valueAfter(QStringLiteral("--work"), args), env);
    }
    return env;
}

std::optional<QString> identity(const QString& name, const Environment& env)
{
    const auto value = AppEnv::value(name, env);
    if (!value || value->isEmpty())
        return std::nullopt;
    return value;
}

bool serves(const QString& serverName, bool sessionScoped, const Environment& env)
{
    // Unset and empty differ here: unset lets a server run unless it is session-scoped, while an
    // empty value lists no names and so enables none. Names are compared whole, so a part of a
    // listed name does not match.
    const auto servers = AppEnv::value(QStringLiteral("MCP_SERVERS"), env);
    if (!servers)
        return !sessionScoped;
    return servers->split(QLatin1Char(','), Qt::SkipEmptyParts).contains(serverName);
}

std::optional<Json> answerAsDisabled(const QString& serverName, const Json& message)
{
    // JSON-RPC notifications carry no id and must not be answered. This check also turns away
    // messages that are no objects, before the lookups below rely on one.
    if (!message.contains("id"))
        return std::nullopt;
    const Json& id = message["id"];
    const std::string method = message.value("method", Json()).is_string() ? message["method"].get<std::string>() : "";
    if (method == "initialize") {
        // The client's own protocol version is echoed when it is a string, so the handshake does
        // not fail over a version difference; the default serves otherwise.
        std::string version = defaultProtocolVersion.toStdString();
        const Json* params = message.contains("params") && message["params"].is_object() ? &message["params"] : nullptr;
        if (params && params->contains("protocolVersion") && (*params)["protocolVersion"].is_string())
            version = (*params)["protocolVersion"].get<std::string>();
        return JsonRpcStdio::result(id, {{"protocolVersion", version},
                                         {"capabilities", {{"tools", {{"listChanged", false}}}}},
                                         {"serverInfo", {{"name", serverName.toStdString()}, {"version", "1"}}}});
    }
    if (method == "tools/list")
        return JsonRpcStdio::result(id, {{"tools", Json::array()}});
    if (method == "ping")
        return JsonRpcStdio::result(id, Json::object());
    // -32601 is JSON-RPC's code for an unknown method, so a tool call ends in an error the client
    // understands.
    return JsonRpcStdio::error(id, -32601, serverName + QStringLiteral(" is not enabled for this session"));
}

void serveNothing(const QString& serverName)
{
    JsonRpcStdio::serve(STDIN_FILENO, STDOUT_FILENO,
                        [&](const Json& message) { return answerAsDisabled(serverName, message); });
    // Exiting here keeps the promise not to return once serve is done with the input.
    std::exit(0);
}

} // namespace mirovanti::GeminiMCPConfigCore
