/*
 * Wraps the engine environment hooks in layers, one chain for each engine. At launch, the
 * outermost layer swaps a worktree's folder for its project's, then the account is applied, and
 * then the hook that was there before runs. The hooks are a shared object changed in place, so a
 * second install would wrap them again.
 */
#include "app/Agent/AppEngineHooks.h"

#include "app/Agent/BuildToolsInstall.h"
#include "app/CLI/ProjectCLIs.h"
#include "app/Models/EngineProfileStore.h"
#include "app/Store/ProjectStore.h"
#include "core/Brisenta/BrisentaAgent.h"

namespace mirovanti::AppEngineHooks {

namespace {

std::optional<QUuid> projectAccount(HarnessProvider engine, const std::optional<QString>& path)
{
    switch (engine) {
    case HarnessProvider::claude:
        return ProjectStore::claudeProfileID(path);
    case HarnessProvider::codex:
        return ProjectStore::codexProfileID(path);
    case HarnessProvider::gemini:
        return ProjectStore::geminiProfileID(path);
    }
    return std::nullopt;
}

// The account first; then what was installed before (the project's MCP tokens).
EngineEnvironmentHooks::Amend withAccount(HarnessProvider engine, EngineEnvironmentHooks::Amend previous)
{
    return [engine, previous = std::move(previous)](const std::optional<QUuid>& profileID,
                                                    const std::optional<QString>& path, Environment& environment) {
        // Only the account lookup uses the fallback; the earlier hook still receives the launch's
        // own profile id, which may be none.
        const std::optional<QUuid> account = profileID ? profileID : projectAccount(engine, path);
        EngineProfileStore::of(engine).apply(account, environment);
        previous(profileID, path, environment);
    };
}

// Every step looks the project up by the folder of the project itself.
EngineEnvironmentHooks::Amend inProjectFolder(const ProjectFolder& projectFolder, EngineEnvironmentHooks::Amend inner)
{
    return [projectFolder, inner = std::move(inner)](const std::optional<QUuid>& profileID,
                                                     const std::optional<QString>& path, Environment& environment) {
        // With no path, no lookup function or no match, the path goes on unchanged.
        const std::optional<QString> project = path && projectFolder ? projectFolder(*path) : std::nullopt;
        inner(profileID, project ? project : path, environment);
    };
}

} // namespace

void install(ProjectFolder projectFolder)
{
    EngineEnvironmentHooks& hooks = BrisentaAgent::environmentHooks();
    // The existing hook is captured by the new one, so it must be called from there or its
    // settings would be lost.
    hooks.claude = withAccount(HarnessProvider::claude, hooks.claude);
    hooks.codex = withAccount(HarnessProvider::codex, hooks.codex);
    hooks.gemini = withAccount(HarnessProvider::gemini, hooks.gemini);
    ProjectCLIs::shared().amendEngineHooks(hooks);
    // Wrapped last, and so run first: a worktree's folder is already replaced when the account and
    // tool steps look up the project.
    for (EngineEnvironmentHooks::Amend* amend : {&hooks.claude, &hooks.codex, &hooks.gemini})
        *amend = inProjectFolder(projectFolder, std::move(*amend));
    hooks.installBuildTools = &AgentBuildTools::install;
    hooks.isDefault = false;
}

} // namespace mirovanti::AppEngineHooks
