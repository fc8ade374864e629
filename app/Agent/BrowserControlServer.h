#pragma once

#include "Foundation/Json.h"

#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

namespace mirovanti {

// The loopback server through which agents reach back into the app, and what
// each agent launch is given to find it: its MCP servers (our own executable
// in a server mode, told this server's port and per-launch token) and its
// helper tool folders.
class BrowserControlServer {
public:
    // Read-only access to a work project's designs.
    struct DesignReadOnly {
        QUuid workProject;
        QString workPath;
    };

    static BrowserControlServer& shared();
    BrowserControlServer();

    // 0 until the listener is ready.
    quint16 port() const { return m_port; }
    // Made once per run, never stored: a UUID in upper-case text.
    const QString& token() const { return m_token; }

    // The session's server map, as Claude takes it: our servers (limited to
    // `allowlist` when given), then the person's `extraServers` under names
    // that are not ours.
    Json mcpServers(const std::optional<QString>& stage, const std::optional<QString>& projectPath,
                    const std::optional<QStringList>& allowlist, const Json& extraServers,
                    const std::optional<QString>& designRoot, const std::optional<DesignReadOnly>& designReadOnly) const;
    // Our servers with the browser server under its engine-facing name, plus
    // the extra servers whose names are not reserved.
    static Json claudeMCPServers(Json own, const Json& extraServers);
    // Writes {"mcpServers": servers} to "mcp/agent-<digest>.json" of the
    // support folder (folder 0700, file 0600, written atomically, as it holds
    // the token); none when that fails.
    static std::optional<QString> mcpConfigURL(const Json& servers);
    // The tool patterns of our servers outside the allowlist; none without one.
    static QStringList disallowedMCPTools(const std::optional<QStringList>& allowlist);

    // The helper tool folders an agent gets on its search path.
    QString stageToolDirectory(const QUuid& projectID) const;
    // Of a project's general and planning terminals.
    QString projectToolDirectory(const QUuid& projectID) const;
    // Of a project's design terminals.
    QString designToolDirectory(const QUuid& projectID) const;
    QString browserAgentToolDirectory() const;

private:
    quint16 m_port = 0;
    QString m_token;
};

} // namespace mirovanti
