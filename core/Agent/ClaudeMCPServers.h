#pragma once

#include "core/Foundation/EnumNames.h"
#include "core/Foundation/Json.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>
#include <vector>

namespace mirovanti {

class Defaults;

// What we read of Claude Code's MCP configuration: its `.claude.json` and a
// project's `.mcp.json`, and the servers a person switched off per project.
namespace ClaudeMCPServers {

// Where Claude keeps a server: for every project of the account, for this
// project in the account's file, or in the project's own `.mcp.json`.
enum class Scope { user, local, project };

struct Status {
    enum class Kind { unknown, connected, needsAuth, failed, pending };
    Kind kind = Kind::unknown;
    QString text; // the engine's own words, for `unknown`

    bool operator==(const Status&) const = default;
};

enum class Transport { stdio, sse, http };

// One configured MCP server, whatever the engine.
struct Server {
    QString name;
    Scope scope = Scope::user;
    Transport transport = Transport::stdio;
    std::optional<QString> command;
    QStringList args;
    QMap<QString, QString> env;
    std::optional<QString> url;
    QMap<QString, QString> headers;

    bool operator==(const Server&) const = default;
    // Unique within a listing: the scope's name, ":" and the name.
    QString id() const;
};

// The default file's user and local servers that the profile's file lacks;
// none when both name the same file.
std::vector<Server> importable(const QString& defaultConfigURL, const QString& profileConfigURL,
                               const QString& projectPath);

// The `.claude.json` of a profile's configuration folder; the home folder's
// without one.
QString configURL(const std::optional<QString>& configDirectory);
// Every configured server: user, then local, then project scope, each by
// name. A missing file or member leaves that scope empty.
std::vector<Server> servers(const QString& configURL, const QString& projectPath);
// The `claude` arguments that add a server to its scope.
QStringList addArguments(const Server& server);
// The `claude` arguments that remove a server from its scope.
QStringList removeArguments(const QString& name, Scope scope);
// The per-server states of `claude mcp list` output; lines it does not
// recognise (health-check notes, diagnostics, indented detail) give nothing.
QHash<QString, Status> parseList(const QString& output);
// The project's own `.mcp.json`, a link there refused; an object, empty when
// the file is missing, unreadable or not an object.
Json projectFile(const QString& projectPath);
// The project's servers a Claude session gets besides ours: the approved
// `.mcp.json` servers, then the local scope over them, less `disabled`.
// Entries pass unchanged. User-scope servers are never part of it.
Json sessionServers(const QString& configURL, const QString& projectPath, const QSet<QString>& disabled);
// The same, with the project's `.mcp.json` as `projectFile` read it.
Json sessionServers(const QString& configURL, const Json& projectMCPFile, const QString& projectPath,
                    const QSet<QString>& disabled);
// The server names the person switched off in the project.
QSet<QString> disabled(const QUuid& projectID, const Defaults& defaults);
// "mcp__" + each name, sorted.
QStringList disallowedTools(const QSet<QString>& disabled);
// The per-server states of Claude's status report ("mcpServers").
QHash<QString, Status> parseStatus(const Json& reply);
// One state text as Claude prints it.
Status status(const QString& text);

} // namespace ClaudeMCPServers

template <>
struct EnumNames<ClaudeMCPServers::Scope> {
    static constexpr std::pair<ClaudeMCPServers::Scope, const char*> table[] = {
        {ClaudeMCPServers::Scope::user, "user"},
        {ClaudeMCPServers::Scope::local, "local"},
        {ClaudeMCPServers::Scope::project, "project"},
    };
};

template <>
struct EnumNames<ClaudeMCPServers::Transport> {
    static constexpr std::pair<ClaudeMCPServers::Transport, const char*> table[] = {
        {ClaudeMCPServers::Transport::stdio, "stdio"},
        {ClaudeMCPServers::Transport::sse, "sse"},
        {ClaudeMCPServers::Transport::http, "http"},
    };
};

} // namespace mirovanti
