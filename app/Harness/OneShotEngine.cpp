/*
 * Gathers what a headless engine run needs from stored settings: its environment, and the main
 * role and accounts a project has chosen. environment() works in layers on a copy of the process
 * environment, so its order decides which value stands when two steps touch the same variable.
 */
#include "app/Harness/OneShotEngine.h"

#include "core/Agent/ShellEnvironment.h"
#include "app/CLI/ProjectCLIs.h"
#include "app/Models/EngineProfiles.h"
#include "app/Models/Project.h"
#include "core/Foundation/Defaults.h"

namespace mirovanti::OneShotEngine {

Environment environment(const EngineAvailability::Selection& selection, const std::optional<QString>& path)
{
    Environment environment = processEnvironment();
    environment.insert(QStringLiteral("PATH"), ShellEnvironment::pathForThisThread());
    EngineProfileStore::of(selection.role.provider).apply(selection.profileID, environment);
    // Comes after the account is applied, so a value set by that step would be removed as well.
    environment.remove(QStringLiteral("CLAUDECODE"));
    ProjectCLIs::shared().apply(environment, path, true);
    return environment;
}

std::optional<ThreadRole> preferred(const Project& project)
{
    const std::optional<QString> stored
        = Defaults::standard().storedString(QStringLiteral("harnessMainRole.") + uuidText(project.id));
    // No stored string stays no value, which keeps a role never set apart from a stored one.
    return stored ? std::optional(ThreadRole::fromStored(*stored)) : std::nullopt;
}

QMap<HarnessProvider, QUuid> profiles(const Project& project)
{
    QMap<HarnessProvider, QUuid> chosen;
    for (const HarnessProvider provider : allCases<HarnessProvider>())
        if (const std::optional<QUuid>& id = project.profileID(provider))
            chosen.insert(provider, *id);
    return chosen;
}

} // namespace mirovanti::OneShotEngine
