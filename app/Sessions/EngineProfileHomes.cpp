/*
 * Turns the account profiles in an engine's store into session homes, either one by id or the
 * whole list in store order.
 */
#include "app/Sessions/EngineProfileHomes.h"

#include "app/Models/EngineProfiles.h"

namespace mirovanti::EngineSessionHomes {

EngineSessionHome home(HarnessProvider provider, const std::optional<QUuid>& profileID)
{
    const EngineProfile profile = EngineProfileStore::of(provider).profile(profileID);
    return {.provider = provider,
            .path = profile.resolvedDirectory().value_or(sharedHome(provider)),
            .profileID = profile.id,
            .profileName = profile.name};
}

std::vector<EngineSessionHome> profileHomes(HarnessProvider provider)
{
    const EngineProfileStore& store = EngineProfileStore::of(provider);
    std::vector<EngineSessionHome> homes;
    for (const EngineProfile& profile : store.profiles()) {
        // The default profile is matched by its id and gets the shared home without its own folder
        // being asked.
        const QString folder = profile.id == store.defaultProfileID()
            ? sharedHome(provider)
            : profile.resolvedDirectory().value_or(sharedHome(provider));
        homes.push_back({.provider = provider, .path = folder, .profileID = profile.id, .profileName = profile.name});
    }
    return homes;
}

void installProfileHomes()
{
    // The function is stored, not its result, so later changes to the profiles show at the next
    // call.
    registeredHomes() = profileHomes;
}

} // namespace mirovanti::EngineSessionHomes
