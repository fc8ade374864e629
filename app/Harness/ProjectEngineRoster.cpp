/*
 * Decides whether an engine is on by letting the project's own choice win over a default, and uses
 * that same answer to tell whether another engine may be switched off. Claude defaults to on;
 * Codex and Gemini default to the app settings.
 */
#include "Harness/ProjectEngineRoster.h"

#include "Models/AppSettings.h"
#include "Store/ProjectStore.h"

namespace mirovanti {

bool ProjectEngineRoster::isEnabled(HarnessProvider provider, const Project* project)
{
    const AppSettings& settings = AppSettings::shared();
    switch (provider) {
    case HarnessProvider::Claude: return !project || project->claudeAgents.value_or(true);
    case HarnessProvider::Codex:
        return project && project->codexAgents ? *project->codexAgents : settings.codexAgentsEnabled;
    case HarnessProvider::Gemini:
        return project && project->geminiAgents ? *project->geminiAgents : settings.geminiAgentsEnabled;
    }
    return false;
}

bool ProjectEngineRoster::canDisable(HarnessProvider provider, const std::optional<QUuid>& projectID)
{
    std::optional<Project> project;
    if (ProjectStore* store = ProjectStore::current(); store && projectID)
        project = store->project(*projectID);
    // Without a store, an id or a matching project this is null, and the defaults answer.
    const Project* p = project ? &*project : nullptr;
    // With only Codex on, Codex may not be disabled, while Gemini may, because Codex remains.
    for (const auto& [other, name] : EnumNames<HarnessProvider>::table)
        if (other != provider && isEnabled(other, p))
            return true;
    return false;
}

} // namespace mirovanti
