#include "Sessions/EngineProfileHomes.h"

#include "Models/EngineProfiles.h"

namespace mirovanti::EngineSessionHomes {

std::vector<EngineSessionHome> profileHomes(HarnessProvider provider)
{
    const EngineProfileStore* store = nullptr;
    QUuid defaultID;
    switch (provider) {
    case HarnessProvider::claude:
        store = &ClaudeProfiles::shared();
        defaultID = ClaudeProfiles::defaultProfileIdentifier;
        break;
    case HarnessProvider::codex:
        store = &CodexProfiles::shared();
        defaultID = CodexProfiles::defaultProfileIdentifier;
        break;
    case HarnessProvider::gemini:
        store = &GeminiProfiles::shared();
        defaultID = GeminiProfiles::defaultProfileIdentifier;
        break;
    }
    std::vector<EngineSessionHome> homes;
    for (const EngineProfile& profile : store->profiles()) {
        const QString folder = profile.id == defaultID ? sharedHome(provider)
                                                       : profile.resolvedDirectory().value_or(sharedHome(provider));
        homes.push_back({.provider = provider, .path = folder, .profileID = profile.id, .profileName = profile.name});
    }
    return homes;
}

void installProfileHomes()
{
    registeredHomes() = profileHomes;
}

} // namespace mirovanti::EngineSessionHomes
