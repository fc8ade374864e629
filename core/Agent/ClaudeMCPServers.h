#pragma once

#include "Foundation/Json.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

namespace mirovanti {

class Defaults;

// What we read of Claude Code's MCP configuration: its `.claude.json` and a
// project's `.mcp.json`, and the servers a person switched off per project.
namespace ClaudeMCPServers {

struct Status {
    enum class Kind { unknown, connected, needsAuth, failed, pending };
    Kind kind = Kind::unknown;
    QString text; // the engine's own words, for `unknown`

    bool operator==(const Status&) const = default;
};

// The `.claude.json` of a profile's configuration folder; the home folder's
// without one.
QString configURL(const std::optional<QString>& configDirectory);
// The project's servers a Claude session gets besides ours: the approved
// `.mcp.json` servers, then the local scope over them, less `disabled`.
// Entries pass unchanged. User-scope servers are never part of it.
Json sessionServers(const QString& configURL, const QString& projectPath, const QSet<QString>& disabled);
// The server names the person switched off in the project.
QSet<QString> disabled(const QUuid& projectID, const Defaults& defaults);
// "mcp__" + each name, sorted.
QStringList disallowedTools(const QSet<QString>& disabled);
// The per-server states of Claude's status report ("mcpServers").
QHash<QString, Status> parseStatus(const Json& reply);
// One state text as Claude prints it.
Status status(const QString& text);

} // namespace ClaudeMCPServers
} // namespace mirovanti
