/*
 * Reads one stored setting whatever design role is asked for, so the role passed in does not
 * change the answer.
 */
#include "app/Design/DesignRole.h"

#include "app/Models/AppSettings.h"

namespace mirovanti {

ThreadRole designRole(DesignRole, const AppSettings& settings)
{
    const ThreadRole stored = ThreadRole::fromStored(settings.designRoleAssets());
    if (stored.provider == HarnessProvider::codex || stored.provider == HarnessProvider::gemini)
        return stored;
    // Model and effort stay empty, so values stored for another engine are not carried over.
    return {.provider = HarnessProvider::codex, .model = {}, .effort = {}};
}

} // namespace mirovanti
