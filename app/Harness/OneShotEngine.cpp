#include "app/Harness/OneShotEngine.h"

#include "core/Agent/ShellEnvironment.h"
#include "app/CLI/ProjectCLIs.h"
#include "app/Models/EngineProfiles.h"
#include "app/Models/Project.h"

namespace mirovanti::OneShotEngine {

Environment environment(const EngineAvailability::Selection& selection, const std::optional<QString>& path)
{
    Environment environment = processEnvironment();
    environment.insert(QStringLiteral("PATH"), ShellEnvironment::pathForThisThread());
    EngineProfileStore::of(selection.role.provider).apply(selection.profileID, environment);
    environment.remove(QStringLiteral("CLAUDECODE"));
    ProjectCLIs::shared().apply(environment, path, true);
    return environment;
}

QMap<HarnessProvider, QUuid> profiles(const Project& project)
{
    QMap<HarnessProvider, QUuid> chosen;
    if (project.claudeProfileID)
        chosen.insert(HarnessProvider::claude, *project.claudeProfileID);
    if (project.codexProfileID)
        chosen.insert(HarnessProvider::codex, *project.codexProfileID);
    if (project.geminiProfileID)
        chosen.insert(HarnessProvider::gemini, *project.geminiProfileID);
    return chosen;
}

} // namespace mirovanti::OneShotEngine
