#include "app/Harness/OneShotEngine.h"

#include "core/Agent/ShellEnvironment.h"
#include "app/CLI/ProjectCLIs.h"
#include "app/Models/EngineProfiles.h"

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

} // namespace mirovanti::OneShotEngine
