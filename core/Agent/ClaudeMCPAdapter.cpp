/*
 * Manages one project's Claude MCP servers by building `claude mcp` command lines and running them
 * with the account's environment plus the project's tokens. Configured servers are read straight
 * from the config files, while the output of `claude mcp list` supplies their states. Adding a
 * server moves to a worker thread: header and environment values are swapped for variable
 * references, the values are saved, and then the command runs, so that order must hold. Parsing
 * and argument building are left to ClaudeMCPServers.
 */
#include "core/Agent/ClaudeMCPAdapter.h"

#include "core/Agent/ProjectMCPTokens.h"
#include "core/Foundation/ShellQuote.h"

#include <QtConcurrent/QtConcurrentRun>

namespace mirovanti {

// The token store is borrowed, not owned, so a non-null one must outlive the adapter and any add
// still running on a worker.
ClaudeMCPAdapter::ClaudeMCPAdapter(std::optional<QString> executable, QString projectPath, QString configURL,
                                   QString location, Environment environment, QUuid projectID,
                                   const ProjectMCPTokens* tokens)
    : m_executable(std::move(executable))
    , m_projectPath(std::move(projectPath))
    , m_configURL(std::move(configURL))
    , m_location(std::move(location))
    , m_environment(std::move(environment))
    , m_projectID(projectID)
    , m_tokens(tokens)
{
}

QList<ClaudeMCPServers::Scope> ClaudeMCPAdapter::scopes() const
{
    return {ClaudeMCPServers::Scope::user, ClaudeMCPServers::Scope::local, ClaudeMCPServers::Scope::project};
}

QList<ClaudeMCPServers::Transport> ClaudeMCPAdapter::transports() const
{
    return {ClaudeMCPServers::Transport::stdio, ClaudeMCPServers::Transport::sse, ClaudeMCPServers::Transport::http};
}

EngineMCPServers::Listing ClaudeMCPAdapter::parseList(const QString& output) const
{
    // The config files are read again on each call, so the servers come from disk and the output
    // supplies just the states.
    return {ClaudeMCPServers::servers(m_configURL, m_projectPath), ClaudeMCPServers::parseList(output), std::nullopt};
}

QStringList ClaudeMCPAdapter::listArguments() const
{
    return {QStringLiteral("mcp"), QStringLiteral("list")};
}

EngineMCPAdapter::Arguments ClaudeMCPAdapter::addArguments(const Server& server) const
{
    return ClaudeMCPServers::addArguments(server);
}

QStringList ClaudeMCPAdapter::removeArguments(const Server& server) const
{
    return ClaudeMCPServers::removeArguments(server.name, server.scope);
}

std::optional<QString> ClaudeMCPAdapter::loginCommand(const QString& name) const
{
    QStringList words;
    // Builds text for a shell, of the form KEY=value claude mcp login name, with the values and
    // the name quoted. The project's tokens are not applied here, so they stay out of the command
    // text.
    for (auto it = m_environment.cbegin(); it != m_environment.cend(); ++it)
        words << it.key() + QLatin1Char('=') + shellQuoted(it.value());
    const QString prefix = words.isEmpty() ? QString() : words.join(QLatin1Char(' ')) + QLatin1Char(' ');
    return prefix + QStringLiteral("claude mcp login ") + shellQuoted(name);
}

std::optional<std::vector<ClaudeMCPServers::Server>> ClaudeMCPAdapter::configuredServers() const
{
    return ClaudeMCPServers::servers(m_configURL, m_projectPath);
}

const ProjectMCPTokens& ClaudeMCPAdapter::tokens() const
{
    return m_tokens ? *m_tokens : ProjectMCPTokens::shared();
}

EngineMCPServers::LocalRun ClaudeMCPAdapter::localRun(const QStringList& arguments) const
{
    // The project's tokens let Claude expand the references of its servers.
    Environment environment = m_environment;
    // Works on a copy, so the tokens never enter m_environment and are applied anew for each run.
    tokens().apply(environment, m_projectID);
    return {program(), m_executable, arguments, environment,
            QStringList {QStringLiteral("CLAUDE_CONFIG_DIR")} + EngineMCPServers::tokenVariablesToUnset(),
            m_projectPath};
}

QFuture<EngineMCPCommandResult> ClaudeMCPAdapter::run(const QStringList& arguments)
{
    return EngineMCPServers::runLocal(localRun(arguments));
}

QFuture<EngineMCPCommandResult> ClaudeMCPAdapter::add(const Server& server)
{
    // The captured pointer keeps this adapter alive until the worker is done. The adapter must
    // already be owned by a std::shared_ptr, or shared_from_this throws std::bad_weak_ptr.
    std::shared_ptr<const ClaudeMCPAdapter> self = std::static_pointer_cast<ClaudeMCPAdapter>(shared_from_this());
    return QtConcurrent::run([self, server] { return self->addNow(server); });
}

ClaudeMCPAdapter::Referenced ClaudeMCPAdapter::referenceSecrets(const Server& server)
{
    const auto reference = [](const QString& variable) { return QStringLiteral("${") + variable + QLatin1Char('}'); };
    // Starts from a full copy, so name, command, URL and arguments pass unchanged, and the inserts
    // below overwrite values under the same keys. When variable() gives V for a key, values maps V
    // to the secret and the server holds ${V}.
    Referenced out {server, {}};
    for (auto it = server.headers.cbegin(); it != server.headers.cend(); ++it) {
        const QString variable = ProjectMCPTokens::variable(server.name, it.key());
        out.values.insert(variable, it.value());
        out.server.headers.insert(it.key(), reference(variable));
    }
    // Every environment value may be a key the person typed, so none is written out.
    for (auto it = server.env.cbegin(); it != server.env.cend(); ++it) {
        const QString variable = ProjectMCPTokens::variable(server.name, it.key());
        out.values.insert(variable, it.value());
        out.server.env.insert(it.key(), reference(variable));
    }
    return out;
}

// Off the main thread: the secrets go to the keychain before Claude writes
// the server, and go again when Claude does not take it.
EngineMCPCommandResult ClaudeMCPAdapter::addNow(const Server& server) const
{
    const Referenced referenced = referenceSecrets(server);
    if (!referenced.values.isEmpty()) {
        try {
            tokens().save(referenced.values, server.name, m_projectID);
        } catch (const std::exception& error) {
            // Stops before Claude runs, since a server written now would refer to variables whose
            // values were not saved.
            return {-1, QStringLiteral("Could not save MCP credentials: ") + QString::fromUtf8(error.what())};
        }
    }
    const EngineMCPCommandResult result
        = EngineMCPServers::runLocalBlocking(localRun(ClaudeMCPServers::addArguments(referenced.server)));
    if (result.status != 0 && !referenced.values.isEmpty()) {
        try {
            tokens().save({}, server.name, m_projectID);
        } catch (const std::exception&) {
            // The add failed already; that failure is the one reported.
        }
    }
    return result;
}

} // namespace mirovanti
