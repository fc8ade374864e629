#pragma once

#include "core/Foundation/Json.h"
#include "core/Net/HttpRequest.h"

#include <QFuture>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <optional>

namespace mirovanti {

class HttpReply;

// The loopback server through which agents reach back into the app: it
// authenticates each request by the token of this launch, hands its path and
// JSON body to the handler (the router) and writes the JSON answer back. It
// also gives each agent launch what it needs to find it: its MCP servers (our
// own executable in a server mode, told this server's port and token) and its
// helper tool folders.
class BrowserControlServer {
public:
    // Every answer, refusals included, is one JSON object.
    using Handler = std::function<QFuture<Json>(const QString& path, const Json& body)>;

    // Read-only access to a work project's designs; beside a design root,
    // the work folder its design agent reads.
    struct DesignReadOnly {
        QUuid workProject;
        QString workPath;
    };

    // Made on first use, which is also when the token is made.
    static BrowserControlServer& shared();
    explicit BrowserControlServer(HttpLimits limits = HttpLimits::reachableByAnyProgram());
    ~BrowserControlServer();
    BrowserControlServer(const BrowserControlServer&) = delete;
    BrowserControlServer& operator=(const BrowserControlServer&) = delete;

    // 0 until the listener is ready.
    quint16 port() const { return m_port; }
    // Made once per run, never stored by the server: a UUID in upper-case text.
    const QString& token() const { return m_token; }
    // A project's credential for this run (derived from the token): a request
    // that carries it acts for that project alone, whatever it says.
    QString projectCredential(const QUuid& projectID) const;

    // Installed by the router before start().
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    const Handler& handler() const { return m_handler; }
    // Listens on 127.0.0.1 at a port the system picks, then rewrites the
    // shared tool folder, the endpoint file and every project's tool folders
    // for it. Once started, calling it again does nothing.
    void start();
    bool isStarted() const { return !m_listener.isNull(); }

    // ---- Session MCP servers ---------------------------------------------------------

    // The session's server map, as Claude takes it: our servers (limited to
    // `allowlist` when given), then the person's `extraServers` under names
    // that are not ours.
    Json mcpServers(const std::optional<QString>& stage, const std::optional<QString>& projectPath,
        const std::optional<QStringList>& allowlist, const Json& extraServers, const std::optional<QString>& designRoot,
        const std::optional<DesignReadOnly>& designReadOnly) const;
    // Our servers with the browser server under its engine-facing name, plus
    // the extra servers whose names are not reserved.
    static Json claudeMCPServers(Json own, const Json& extraServers);
    // Writes {"mcpServers": servers} to "mcp/agent-<digest>.json" of the
    // support folder (folder 0700, file 0600, written atomically, as it holds
    // the token); none when that fails.
    static std::optional<QString> mcpConfigURL(const Json& servers);
    // The tool patterns of our servers outside the allowlist; none without one.
    static QStringList disallowedMCPTools(const std::optional<QStringList>& allowlist);

    // ---- Helper tool folders ---------------------------------------------------------
    // Each call writes the folder's scripts again for the current port and
    // engines, and returns the folder even when writing failed.

    // "agent/bin": what every terminal gets.
    void writeHelperTool() const;
    // The project and stage folders of every project in the store.
    void refreshProjectTools() const;
    // Terminals of the general and planning roles, side-panel chats.
    QString projectToolDirectory(const QUuid& projectID) const;
    // The project's agent sessions.
    QString stageToolDirectory(const QUuid& projectID) const;
    // Terminals of the design role.
    QString designToolDirectory(const QUuid& projectID) const;
    // The app-wide browser agent's sessions.
    QString browserAgentToolDirectory() const;

private:
    struct HTTPRequest;

    void ready();
    void writeEndpoint() const;
    void respond(const HttpRequest& request, const HttpReply& reply) const;
    QString toolFolder(const QString& relative) const;

    quint16 m_port = 0;
    QString m_token;
    HttpLimits m_limits;
    Handler m_handler;
    // The loopback listener, owned by the application object.
    QPointer<QObject> m_listener;
};

} // namespace mirovanti
