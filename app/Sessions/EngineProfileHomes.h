#pragma once

// The engine homes that the account profiles name. The profile stores live
// on the main thread, and so do these.

#include "core/Sessions/EngineSessionHomes.h"

namespace mirovanti::EngineSessionHomes {

// The home of an account profile: its folder, or the shared home when it
// names none. An absent or unknown id gives the Default profile, so the
// result always carries a profile id and name.
EngineSessionHome home(HarnessProvider provider, const std::optional<QUuid>& profileID);

// One home per account profile of the engine, in its store's order: the
// Default profile's is the shared home, every other profile's its folder
// (the shared home when it names none).
std::vector<EngineSessionHome> profileHomes(HarnessProvider provider);

// Makes `registeredHomes` answer from the engines' profile stores.
void installProfileHomes();

} // namespace mirovanti::EngineSessionHomes
