#pragma once

#include "core/Agent/EngineMCPServers.h"

#include <QMap>
#include <functional>

namespace mirovanti {

class ProjectMCPTokens;
class SerialQueue;

// Codex's MCP servers of one account, managed for one project: listed with
// `codex mcp list --json`, added and removed through `codex`, read from the
// account's config.toml. The secrets of a server never reach config.toml or
// the command line: they are kept per project (ProjectMCPTokens) and the
// file names the variables Codex reads them from.
class CodexMCPAdapter : public EngineMCPAdapter {
public:
    CodexMCPAdapter(std::optional<QString> executable, QString cwd, QString location, Environment environment,
                    QString shellPrefix, QUuid projectID, const ProjectMCPTokens* tokens = nullptr);

    HarnessProvider provider() const override { return HarnessProvider::codex; }
    QString program() const override { return QStringLiteral("codex"); }
    QString location() const override { return m_location; }
    QList<ClaudeMCPServers::Scope> scopes() const override;
    QList<ClaudeMCPServers::Transport> transports() const override;
    QStringList limitations() const override;
    EngineMCPServers::Listing parseList(const QString& output) const override;
    QStringList listArguments() const override;
    Arguments addArguments(const Server& server) const override;
    QFuture<EngineMCPCommandResult> add(const Server& server) override;
    QStringList removeArguments(const Server& server) const override;
    std::optional<QString> loginCommand(const QString& name) const override;
    QFuture<EngineMCPCommandResult> run(const QStringList& arguments) override;
    std::optional<std::vector<Server>> configuredServers() const override;

    // The account's config.toml.
    QString configURL() const;

    // A server's state from the two fields of its listing.
    static ClaudeMCPServers::Status status(bool enabled, const std::optional<QString>& auth);
    // The servers a config.toml defines, read line by line (not a TOML parser).
    static std::vector<Server> configuredServers(const QString& toml);

    // A server split into what `codex mcp add` may see and its secrets.
    struct Prepared {
        Server server;                      // without headers and without environment values
        std::optional<QString> bearer;      // the variable holding the bearer token
        QMap<QString, QString> headers;     // header name to the variable holding its value
        Environment values;                 // variable to secret: what the project keeps
        QStringList forwardedEnvironment;   // variables Codex hands to the server process
        QMap<QString, QString> environment; // the server's own variables, for its table alone
    };
    static Prepared prepare(const Server& server);
    // Replaces config.toml with `transform` of its text, atomically and with
    // its permissions (0600 when new), less those of the group and others
    // when `ownerOnly`. The result must be valid TOML, else the file is left
    // as it is. Throws.
    static void rewriteConfig(const QString& path, const std::function<QString(const QString&)>& transform,
                              bool ownerOnly = false);
    // `config` with the server's `env_vars` set to `names`; throws a refusal
    // when the server has no table there.
    static QString forwardEnvironment(const QStringList& names, const QString& server, const QString& config);
    // `config` with the server's `env_http_headers` table naming `headers`
    // (header name to variable); throws a refusal when the server has no table.
    static QString referenceHeaders(const QString& server, const QMap<QString, QString>& headers,
                                    const QString& config);
    // `config` with the server's `env` table holding `environment`; throws a
    // refusal when the server has no table.
    static QString writeEnvironment(const QString& server, const QMap<QString, QString>& environment,
                                    const QString& config);

private:
    EngineMCPServers::LocalRun localRun(const QStringList& arguments) const;
    EngineMCPCommandResult addNow(const Server& server) const;
    const ProjectMCPTokens& tokens() const;

    std::optional<QString> m_executable;
    QString m_cwd;
    QString m_location;
    Environment m_environment;
    QString m_shellPrefix;
    QUuid m_projectID;
    const ProjectMCPTokens* m_tokens;
};

// Adds that rewrite one config.toml run one at a time, in the order they
// were asked for; adds for other files do not wait for them.
class CodexConfigWrites {
public:
    static CodexConfigWrites& shared();

    // Runs `operation` on the file's own queue once every earlier one has ended.
    QFuture<EngineMCPCommandResult> serialize(const QString& key, std::function<EngineMCPCommandResult()> operation);
};

} // namespace mirovanti
