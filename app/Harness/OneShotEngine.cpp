#include "app/Harness/OneShotEngine.h"

#include "core/Agent/ShellEnvironment.h"
#include "app/Models/EngineProfiles.h"

namespace mirovanti::OneShotEngine {

Environment environment(const EngineAvailability::Selection& selection, const std::optional<QString>&)
{
    Environment environment = processEnvironment();
    environment.insert(QStringLiteral("PATH"), ShellEnvironment::pathForThisThread());
    EngineProfileStore::of(selection.role.provider).apply(selection.profileID, environment);
    environment.remove(QStringLiteral("CLAUDECODE"));
    return environment;
}

} // namespace mirovanti::OneShotEngine
