#include "Harness/ThreadKindRole.h"

#include "Foundation/Defaults.h"
#include "Models/AppSettings.h"

namespace mirovanti {

ThreadRole role(ThreadKind kind, const std::optional<QUuid>& projectID)
{
    // Checking the role against the engines that are usable is left to the
    // engine resolution; until it exists the stored role stands.
    return ThreadRole::fromStored(AppSettings::threadRoleRaw(kind, projectID, Defaults::standard()));
}

} // namespace mirovanti
