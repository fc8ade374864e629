#pragma once

#include "core/Agent/EngineMCPServers.h"

#include <QByteArray>

namespace mirovanti {

// agy's MCP servers of one account, kept in the account home's
// `.gemini/config/mcp_config.json` and changed through `agy mcp`.
class GeminiMCPAdapter : public EngineMCPAdapter {
public:
    GeminiMCPAdapter(std::optional<QString> executable, QString cwd, QString location, Environment environment);

    HarnessProvider provider() const override { return HarnessProvider::gemini; }
    QString program() const override { return QStringLiteral("agy"); }
    QString location() const override { return m_location; }
    QList<ClaudeMCPServers::Scope> scopes() const override;
    QList<ClaudeMCPServers::Transport> transports() const override;
    QStringList limitations() const override;
    EngineMCPServers::Listing parseList(const QString& output) const override;
    QStringList listArguments() const override;
    Arguments addArguments(const Server& server) const override;
    QFuture<EngineMCPCommandResult> add(const Server& server) override;
    QStringList removeArguments(const Server& server) const override;
    std::optional<QString> loginCommand(const QString&) const override { return std::nullopt; }
    QFuture<EngineMCPCommandResult> run(const QStringList& arguments) override;
    std::optional<std::vector<Server>> configuredServers() const override;

    // The servers of a mcp_config.json; none when the bytes are not a JSON object.
    static std::optional<std::vector<Server>> configuredServers(const QByteArray& json);
    // The account's mcp_config.json.
    QString configURL() const;

private:
    EngineMCPCommandResult writeEntry(const Server& server) const;

    std::optional<QString> m_executable;
    QString m_cwd;
    QString m_location;
    Environment m_environment;
};

} // namespace mirovanti
