#pragma once

#include "core/Agent/EngineMCPServers.h"

namespace mirovanti {

class HostdClient;
struct Project;

// The MCP servers of an engine for a project on a server: they belong to the
// engine profile there, and the host daemon lists, adds and removes them.
// Its "arguments" are verbs ("list", "add" with the server as JSON, "remove"
// with a name) that run() turns into daemon requests.
class RemoteEngineMCPAdapter : public EngineMCPAdapter {
public:
    // `client`: the daemon of the project's host while it is live.
    // `capabilities`: the daemon's, sorted, when they are known.
    RemoteEngineMCPAdapter(HarnessProvider provider, const Project& project, std::shared_ptr<HostdClient> client,
                           std::optional<QStringList> capabilities);

    HarnessProvider provider() const override { return m_provider; }
    QString program() const override;
    QString location() const override;
    QList<ClaudeMCPServers::Scope> scopes() const override;
    QList<ClaudeMCPServers::Transport> transports() const override;
    QStringList limitations() const override;
    EngineMCPServers::Listing parseList(const QString& output) const override;
    QStringList listArguments() const override;
    Arguments addArguments(const Server& server) const override;
    QFuture<EngineMCPCommandResult> add(const Server& server) override { return runAddArguments(server); }
    QStringList removeArguments(const Server& server) const override;
    std::optional<QString> loginCommand(const QString&) const override { return std::nullopt; }
    QFuture<EngineMCPCommandResult> run(const QStringList& arguments) override;
    std::optional<std::vector<Server>> configuredServers() const override { return std::nullopt; }

private:
    QFuture<EngineMCPCommandResult> dispatch(const QStringList& arguments);
    // The engine's name in the daemon's routes.
    QString engine() const;

    HarnessProvider m_provider;
    QUuid m_projectID;
    std::optional<QString> m_profile;
    std::shared_ptr<HostdClient> m_client;
    std::optional<QStringList> m_capabilities;
};

} // namespace mirovanti
