#include "Agent/EngineMCPAdapters.h"

#include "Agent/CodexMCPConfig.h"
#include "Brisenta/ExecutableLookup.h"
#include "Engines/GeminiMCPConfigCore.h"
#include "Foundation/JsonConfigFile.h"
#include "Host/LocalHost.h"
#include "Models/EngineProfiles.h"
#include "Models/Project.h"

#include <QDir>

namespace mirovanti {

namespace {

using Server = ClaudeMCPServers::Server;

QFuture<EngineMCPCommandResult> refused(const QString& why)
{
    return QtFuture::makeReadyFuture(EngineMCPCommandResult {-1, why});
}

const QString onServer = QStringLiteral("The MCP servers of a project on a server are managed on that server.");

// An engine on this machine: its command, run in the project's folder with
// the account's variables over the program's own environment.
class LocalEngineMCPAdapter : public EngineMCPAdapter {
public:
    LocalEngineMCPAdapter(HarnessProvider provider, QString program, QString projectPath, Environment environment,
                          QString location, std::function<std::optional<std::vector<Server>>()> configured)
        : m_provider(provider)
        , m_program(std::move(program))
        , m_projectPath(std::move(projectPath))
        , m_environment(std::move(environment))
        , m_location(std::move(location))
        , m_configured(std::move(configured))
    {
    }

    HarnessProvider provider() const override { return m_provider; }
    QString program() const override { return m_program; }
    QString location() const override { return m_location; }
    QStringList listArguments() const override { return {QStringLiteral("mcp"), QStringLiteral("list")}; }
    // The configured servers; their states come with the engines' own listings.
    EngineMCPListing parseList(const QString&) const override { return {configuredServers().value_or(std::vector<Server>()), {}, {}}; }
    // Adding builds each engine's own entry, which comes with the engine MCP settings.
    QFuture<EngineMCPCommandResult> add(const Server&) override
    {
        return refused(QStringLiteral("Add MCP servers to ") + m_program + QStringLiteral(" with its own command."));
    }
    std::optional<QString> loginCommand(const QString&) const override { return std::nullopt; }
    std::optional<std::vector<Server>> configuredServers() const override { return m_configured(); }
    QStringList removeArguments(const Server& server) const override
    {
        if (m_provider == HarnessProvider::claude)
            return ClaudeMCPServers::removeArguments(server.name, server.scope);
        return {QStringLiteral("mcp"), QStringLiteral("remove"), server.name};
    }
    QFuture<EngineMCPCommandResult> run(const QStringList& arguments) override
    {
        const std::optional<QString> executable = ExecutableLookup::which(m_program, std::nullopt, QDir::homePath());
        if (!executable)
            return QtFuture::makeReadyFuture(EngineMCPCommandResult {127, m_program + QStringLiteral(" was not found")});
        HostProcessSpec spec(*executable);
        spec.arguments = arguments;
        spec.environment = m_environment;
        spec.workingDirectory = m_projectPath;
        spec.mergeStderr = true;
        return LocalHost::shared()
            .run(spec)
            .then([](const HostProcessResult& result) {
                return EngineMCPCommandResult {result.status.code, QString::fromUtf8(result.stdout)};
            })
            .onFailed([](const std::exception& error) { return EngineMCPCommandResult {-1, QString::fromUtf8(error.what())}; });
    }

private:
    HarnessProvider m_provider;
    QString m_program;
    QString m_projectPath;
    Environment m_environment;
    QString m_location;
    std::function<std::optional<std::vector<Server>>()> m_configured;
};

// An engine on a server: its configuration is read and changed there, by
// the host daemon, which this program does not reach for MCP servers yet.
class RemoteEngineMCPAdapter : public EngineMCPAdapter {
public:
    explicit RemoteEngineMCPAdapter(HarnessProvider provider)
        : m_provider(provider)
    {
    }
    HarnessProvider provider() const override { return m_provider; }
    QString program() const override { return toString(m_provider); }
    QString location() const override { return QStringLiteral("server"); }
    QStringList listArguments() const override { return {QStringLiteral("mcp"), QStringLiteral("list")}; }
    EngineMCPListing parseList(const QString&) const override { return {}; }
    QFuture<EngineMCPCommandResult> add(const Server&) override { return refused(onServer); }
    std::optional<QString> loginCommand(const QString&) const override { return std::nullopt; }
    std::optional<std::vector<Server>> configuredServers() const override { return std::nullopt; }
    QStringList removeArguments(const Server& server) const override
    {
        return m_provider == HarnessProvider::claude ? ClaudeMCPServers::removeArguments(server.name, server.scope)
                                                     : QStringList {QStringLiteral("mcp"), QStringLiteral("remove"),
                                                                    server.name};
    }
    QFuture<EngineMCPCommandResult> run(const QStringList&) override { return refused(onServer); }

private:
    HarnessProvider m_provider;
};

// Names of a server table read from a file; all kept in the account (user scope).
std::vector<Server> userServers(const QStringList& names)
{
    std::vector<Server> out;
    for (const QString& name : names)
        out.push_back({name, ClaudeMCPServers::Scope::user});
    return out;
}

QString homeOf(const Environment& environment, const QString& variable, const QString& fallback)
{
    const QString home = environment.value(variable);
    return home.isEmpty() ? fallback : home;
}

} // namespace

std::unique_ptr<EngineMCPAdapter> EngineMCPServers::adapter(HarnessProvider provider, const Project& project)
{
    if (project.isRemote())
        return std::make_unique<RemoteEngineMCPAdapter>(provider);
    const QString home = QDir::homePath();
    switch (provider) {
    case HarnessProvider::claude: {
        const EngineProfile profile = ClaudeProfiles::shared().profile(project.claudeProfileID);
        const QString config = ClaudeMCPServers::configURL(profile.resolvedDirectory());
        return std::make_unique<LocalEngineMCPAdapter>(provider, QStringLiteral("claude"), project.path,
            ClaudeProfiles::shared().environment(project.claudeProfileID), config,
            [config, path = project.path] { return std::optional(ClaudeMCPServers::servers(config, path)); });
    }
    case HarnessProvider::codex: {
        const Environment environment = CodexProfiles::shared().environment(project.codexProfileID);
        const QString codexHome = homeOf(environment, QStringLiteral("CODEX_HOME"), home + QStringLiteral("/.codex"));
        return std::make_unique<LocalEngineMCPAdapter>(provider, QStringLiteral("codex"), project.path, environment,
            codexHome + QStringLiteral("/config.toml"), [codexHome] { return std::optional(userServers(CodexMCPConfig::codexProfileTransports(codexHome).keys())); });
    }
    case HarnessProvider::gemini: {
        const Environment environment = GeminiProfiles::shared().environment(project.geminiProfileID);
        const QString config = GeminiMCPConfigCore::url(homeOf(environment, QStringLiteral("HOME"), home));
        return std::make_unique<LocalEngineMCPAdapter>(provider, QStringLiteral("agy"), project.path, environment,
            config, [config]() -> std::optional<std::vector<Server>> {
                const auto contents = JsonConfigFile::read(config);
                if (!contents)
                    return std::nullopt; // not a file agy could read either
                QStringList names;
                if (const auto servers = contents->root.find("mcpServers");
                    servers != contents->root.end() && servers->is_object())
                    for (const auto& [name, entry] : servers->items())
                        if (entry.is_object())
                            names << QString::fromStdString(name);
                return userServers(names);
            });
    }
    }
    return std::make_unique<RemoteEngineMCPAdapter>(provider);
}

} // namespace mirovanti
