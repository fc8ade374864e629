#pragma once

#include "core/Agent/EngineMCPServers.h"

namespace mirovanti {

class ProjectMCPTokens;

// Claude Code's MCP servers of one account, managed for one project: the
// account's `.claude.json` and the project's `.mcp.json`, changed through
// `claude mcp`. A server's secrets (its header and environment values) are
// kept per project and written as `${VARIABLE}` references,
// which Claude expands from the environment the project's processes get.
class ClaudeMCPAdapter : public EngineMCPAdapter {
public:
    ClaudeMCPAdapter(std::optional<QString> executable, QString projectPath, QString configURL, QString location,
                     Environment environment, QUuid projectID, const ProjectMCPTokens* tokens = nullptr);

    HarnessProvider provider() const override { return HarnessProvider::claude; }
    QString program() const override { return QStringLiteral("claude"); }
    QString location() const override { return m_location; }
    QList<ClaudeMCPServers::Scope> scopes() const override;
    QList<ClaudeMCPServers::Transport> transports() const override;
    QStringList limitations() const override { return {}; }
    EngineMCPServers::Listing parseList(const QString& output) const override;
    QStringList listArguments() const override;
    Arguments addArguments(const Server& server) const override;
    QFuture<EngineMCPCommandResult> add(const Server& server) override;
    QStringList removeArguments(const Server& server) const override;
    std::optional<QString> loginCommand(const QString& name) const override;
    QFuture<EngineMCPCommandResult> run(const QStringList& arguments) override;
    std::optional<std::vector<Server>> configuredServers() const override;

    // The server with each secret replaced by a reference to its variable,
    // and the variables' values.
    struct Referenced {
        Server server;
        Environment values;
    };
    static Referenced referenceSecrets(const Server& server);

private:
    EngineMCPServers::LocalRun localRun(const QStringList& arguments) const;
    EngineMCPCommandResult addNow(const Server& server) const;
    const ProjectMCPTokens& tokens() const;

    std::optional<QString> m_executable;
    QString m_projectPath;
    QString m_configURL;
    QString m_location;
    Environment m_environment;
    QUuid m_projectID;
    const ProjectMCPTokens* m_tokens;
};

} // namespace mirovanti
