#include "app/Web/BrowserSkillSettings.h"

#include "app/Models/EngineProfiles.h"

namespace mirovanti::BrowserSkillSettings {

QString account(HarnessProvider provider, const std::optional<QUuid>& profileID)
{
    return EngineProfileStore::of(provider).profile(profileID).name;
}

} // namespace mirovanti::BrowserSkillSettings
