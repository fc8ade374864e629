#include "app/Engines/ProjectEngineRoster.h"

#include "app/Models/AppSettings.h"
#include "app/Store/ProjectStore.h"

namespace mirovanti {

bool ProjectEngineRoster::isEnabled(HarnessProvider provider, const Project* project)
{
    const AppSettings& settings = AppSettings::shared();
    const std::optional<bool> chosen = project ? project->agents(provider) : std::nullopt;
    switch (provider) {
    case HarnessProvider::codex: return chosen.value_or(settings.codexAgentsEnabled());
    case HarnessProvider::gemini: return chosen.value_or(settings.geminiAgentsEnabled());
    case HarnessProvider::claude: break;
    }
    return chosen.value_or(true) && settings.claudeAgentsEnabled();
}

namespace {

std::optional<Project> currentProject(const std::optional<QUuid>& projectID)
{
    if (ProjectStore* store = ProjectStore::current(); store && projectID)
        return store->project(*projectID);
    return std::nullopt;
}

} // namespace

bool ProjectEngineRoster::isEnabled(HarnessProvider provider, const std::optional<QUuid>& projectID)
{
    const std::optional<Project> project = currentProject(projectID);
    return isEnabled(provider, project ? &*project : nullptr);
}

bool ProjectEngineRoster::canDisable(HarnessProvider provider, const std::optional<QUuid>& projectID)
{
    const std::optional<Project> project = currentProject(projectID);
    const Project* p = project ? &*project : nullptr;
    for (const auto& [other, name] : EnumNames<HarnessProvider>::table)
        if (other != provider && isEnabled(other, p))
            return true;
    return false;
}

bool ProjectEngineRoster::toggleDisabled(HarnessProvider provider, const std::optional<QUuid>& projectID)
{
    // A project cannot turn on Claude while it is off app-wide; an engine that
    // is off can always be turned back on.
    if (provider == HarnessProvider::claude && !AppSettings::shared().claudeAgentsEnabled())
        return true;
    return isEnabled(provider, projectID) && !canDisable(provider, projectID);
}

QString ProjectEngineRoster::help(HarnessProvider provider, const std::optional<QUuid>& projectID)
{
    if (isEnabled(provider, projectID) && !canDisable(provider, projectID))
        return QStringLiteral("At least one engine must stay on");
    if (provider == HarnessProvider::claude && !AppSettings::shared().claudeAgentsEnabled())
        return QStringLiteral("Enable Claude in Settings → Engines first");
    return QStringLiteral("Choose the engines this project uses");
}

} // namespace mirovanti
