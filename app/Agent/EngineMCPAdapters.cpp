/*
 * Builds the adapter through which a project's MCP servers for one engine are read and changed,
 * and connects MCP token lookup to the project store. A project on a server is split off first and
 * gets an adapter over its host. For a local one, the account profile is resolved to a folder, a
 * display location and an environment, which feed the engine's own adapter class. A missing
 * executable or host is passed on as an empty value instead of stopping construction.
 */
#include "app/Agent/EngineMCPAdapters.h"

#include "core/Agent/ClaudeMCPAdapter.h"
#include "core/Agent/CodexMCPAdapter.h"
#include "core/Agent/GeminiMCPAdapter.h"
#include "core/Agent/ProjectMCPTokens.h"
#include "core/Brisenta/ExecutableLookup.h"
#include "core/Foundation/ShellQuote.h"
#include "app/Host/HostRegistry.h"
#include "app/Host/RemoteEngineAccounts.h"
#include "app/Host/RemoteEngineMCPAdapter.h"
#include "app/Host/RemoteHost.h"
#include "app/Models/EngineProfiles.h"
#include "app/Models/Project.h"
#include "app/Store/ProjectStore.h"

#include <QDir>

namespace mirovanti::EngineMCPServers {

namespace {

std::optional<QString> installedEngine(const QString& name)
{
    return ExecutableLookup::which(name, std::nullopt, QDir::homePath());
}

// The project's server as it is reached now: the live host's daemon client,
// and the capabilities its session binding has read.
std::shared_ptr<EngineMCPAdapter> serverAdapter(HarnessProvider provider, const Project& project)
{
    // hostID is dereferenced unchecked, so only a project that has one may get here. The cast
    // yields null both for no live host and for a host of another type.
    const auto live = std::dynamic_pointer_cast<RemoteHost>(HostRegistry::shared().liveHost(*project.hostID));
    // The lookup itself can be unset, so it is tested before the call.
    const auto& capabilities = RemoteEngineAccounts::lookups().hostCapabilities;
    return std::make_shared<RemoteEngineMCPAdapter>(provider, project, live ? live->client() : nullptr,
                                                    capabilities ? capabilities(*project.hostID) : std::nullopt);
}

} // namespace

std::shared_ptr<EngineMCPAdapter> adapter(HarnessProvider provider, const Project& project)
{
    if (project.isRemote())
        return serverAdapter(provider, project);
    const EngineProfileStore& store = EngineProfileStore::of(provider);
    const std::optional<QUuid> profileID = project.profileID(provider);
    const EngineProfile profile = store.profile(profileID);
    const QString location = store.displayDirectory(profile);
    const Environment environment = store.environment(profileID);
    switch (provider) {
    case HarnessProvider::claude: {
        // The name search runs only when this gives nothing.
        std::optional<QString> executable = ClaudeProfiles::claudeExecutable();
        if (!executable)
            executable = installedEngine(QStringLiteral("claude"));
        return std::make_shared<ClaudeMCPAdapter>(executable, project.path,
                                                  ClaudeMCPServers::configURL(profile.resolvedDirectory()), location,
                                                  environment, project.id);
    }
    case HarnessProvider::codex: {
        const auto folder = profile.resolvedDirectory();
        // The trailing space lets a command follow directly; with no resolved folder the prefix is
        // empty.
        const QString shellPrefix = folder ? QStringLiteral("CODEX_HOME=") + shellQuoted(*folder) + QLatin1Char(' ')
                                           : QString();
        return std::make_shared<CodexMCPAdapter>(installedEngine(QStringLiteral("codex")), project.path, location,
                                                 environment, shellPrefix, project.id);
    }
    case HarnessProvider::gemini:
        // This engine's executable is looked up as agy, not gemini.
        return std::make_shared<GeminiMCPAdapter>(installedEngine(QStringLiteral("agy")), project.path, location,
                                                  environment);
    }
    // Reached only by a provider value outside the cases above, since each of them returns;
    // callers still get a non-null adapter.
    return std::make_shared<RemoteEngineMCPAdapter>(provider, project, nullptr, std::nullopt);
}

void installProjectTokenLookup()
{
    // The store is asked on each call, not once at installation.
    ProjectMCPTokens::setProjectLookup([](const QString& path) -> std::optional<ProjectMCPTokens::PathProject> {
        const std::optional<Project> project = ProjectStore::cliProject(path);
        if (!project)
            return std::nullopt;
        return ProjectMCPTokens::PathProject {project->id, project->isRemote()};
    });
}

} // namespace mirovanti::EngineMCPServers
