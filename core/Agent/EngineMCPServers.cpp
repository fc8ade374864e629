/*
 * Holds what the engine adapters share: running an engine's command line, turning the result into
 * a listing or a failure text, and remembering listings. An adapter's list() passes its own list
 * arguments to its own run() and hands successful output to its own parseList(). runLocal and
 * runLocalBlocking build the process in the same way and turn exceptions into a status and text,
 * so callers read one result type for both. The listing cache is a separate table that callers
 * fill and read by key.
 */
#include "core/Agent/EngineMCPServers.h"

#include "core/Agent/MCPCatalog.h"
#include "core/Agent/ProjectMCPTokens.h"
#include "core/Agent/ShellEnvironment.h"
#include "core/Design/DesignKnowledgeMCP.h"
#include "core/Design/DesignStudioMCP.h"
#include "core/Foundation/Json.h"
#include "core/Host/LocalHost.h"
#include "core/Memory/MemoryMCP.h"
#include "core/Tasks/TasksMCP.h"

#include <QFileInfo>

namespace mirovanti {

QFuture<EngineMCPServers::Listing> EngineMCPAdapter::list()
{
    // The continuation holds this pointer, so the adapter lives until its output is parsed even if
    // the caller lets go of it. The adapter must already be owned by a shared pointer, or
    // shared_from_this() throws.
    std::shared_ptr<EngineMCPAdapter> self = shared_from_this();
    return run(listArguments()).then([self](const EngineMCPCommandResult& result) {
        if (result.status != 0)
            return EngineMCPServers::Listing {{}, {}, EngineMCPServers::failure(self->program(), result.status,
                                                                                 result.output)};
        return self->parseList(result.output);
    });
}

QFuture<EngineMCPCommandResult> EngineMCPAdapter::runAddArguments(const Server& server)
{
    const Arguments arguments = addArguments(server);
    if (const auto* refusal = std::get_if<EngineMCPServers::Refusal>(&arguments))
        return QtFuture::makeReadyFuture(EngineMCPCommandResult {-1, refusal->message()});
    return run(std::get<QStringList>(arguments));
}

namespace EngineMCPServers {

const QSet<QString>& ownNames()
{
    static const QSet<QString> names {QStringLiteral("mirovanti-browser"), TasksMCP::serverName,
                                      MemoryMCP::serverName, DesignKnowledgeMCP::serverName,
                                      DesignStudioMCP::serverName};
    return names;
}

QString failure(const QString& program, qint32 status, const QString& output)
{
    // Output of white space alone counts as none, so the text falls back to a form such as "agy
    // exited with status 2".
    const QString words = output.trimmed();
    if (!words.isEmpty())
        return words;
    return program + QStringLiteral(" exited with status ") + QString::number(status);
}

Environment mergedEnvironment(const Environment& given, const QStringList& unset)
{
    Environment merged = processEnvironment();
    // The order matters: the search path replaces the inherited one, the unset names go next, and
    // the given values come last so that they win, even over PATH. An unset name that is also
    // given ends up with its given value.
    merged.insert(QStringLiteral("PATH"), ShellEnvironment::pathForThisThread());
    for (const QString& name : unset)
        if (!given.contains(name))
            merged.remove(name);
    merged.insert(given);
    return merged;
}

QStringList tokenVariablesToUnset()
{
    QStringList names = MCPCatalog::signInVariables();
    const Environment own = processEnvironment();
    for (auto it = own.cbegin(); it != own.cend(); ++it)
        if (it.key().startsWith(ProjectMCPTokens::variablePrefix))
            names << it.key();
    return names;
}

namespace {

HostProcessSpec engineRunSpec(const LocalRun& run)
{
    HostProcessSpec spec(*run.executable);
    spec.arguments = run.arguments;
    spec.environment = mergedEnvironment(run.environment, run.unset);
    // The merged environment already starts from the program's own, less the unset names;
    // inheriting once more could bring those names back.
    spec.inheritEnvironment = false;
    if (!run.cwd.isEmpty() && QFileInfo::exists(run.cwd))
        spec.workingDirectory = run.cwd;
    spec.mergeStderr = true;
    // An engine's own listing reaches every server it names before it answers.
    spec.timeout = std::chrono::minutes(5);
    return spec;
}

EngineMCPCommandResult engineRunResult(const HostProcessResult& result)
{
    return {result.status.code, QString::fromUtf8(result.stdout)};
}

// Status -1 stands for a run that ended without an exit status of its own, with the reason as
// output.
EngineMCPCommandResult engineRunFailure(const std::exception& error)
{
    if (const auto* host = dynamic_cast<const HostError*>(&error); host && host->kind() == HostError::Kind::Transport)
        return {-1, host->detail()};
    return {-1, QString::fromUtf8(error.what())};
}

EngineMCPCommandResult engineNotFound(const LocalRun& run)
{
    // 127 is the status a shell gives for a command it cannot find.
    return {127, run.program + QStringLiteral(" was not found")};
}

} // namespace

QFuture<EngineMCPCommandResult> runLocal(const LocalRun& run)
{
    // This check must come first, because engineRunSpec dereferences the executable.
    if (!run.executable)
        return QtFuture::makeReadyFuture(engineNotFound(run));
    return LocalHost::shared()
        .run(engineRunSpec(run))
        .then(engineRunResult)
        .onFailed([](const std::exception& error) { return engineRunFailure(error); });
}

EngineMCPCommandResult runLocalBlocking(const LocalRun& run)
{
    if (!run.executable)
        return engineNotFound(run);
    try {
        return engineRunResult(LocalHost::shared().runBlocking(engineRunSpec(run)));
    } catch (const std::exception& error) {
        return engineRunFailure(error);
    }
}

namespace ListingCache {

namespace {
// The table has no lock of its own, so calls from different threads must not overlap.
QHash<QString, Listing>& listings()
{
    static QHash<QString, Listing> table;
    return table;
}
} // namespace

// All three parts are needed: one account used in two projects has two entries, as have two
// engines that share a location.
QString key(HarnessProvider provider, const QString& location, const QUuid& project)
{
    return toString(provider) + QLatin1Char('|') + location + QLatin1Char('|') + uuidText(project);
}

std::optional<Listing> listing(const QString& key)
{
    const auto it = listings().constFind(key);
    return it == listings().cend() ? std::nullopt : std::optional(*it);
}

void store(const Listing& listing, const QString& key)
{
    // Replaces an earlier listing under the same key. The error field is not looked at here, so
    // keeping failed listings out is up to the caller.
    listings().insert(key, listing);
}

} // namespace ListingCache
} // namespace EngineMCPServers
} // namespace mirovanti
