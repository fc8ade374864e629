#pragma once

#include "Sessions/EngineSessionHomes.h"

namespace mirovanti::EngineSessionHomes {

// One home per account profile of the engine, in its store's order: the
// Default profile's is the shared home, every other profile's its folder
// (the shared home when it names none).
std::vector<EngineSessionHome> profileHomes(HarnessProvider provider);

// Makes `registeredHomes` answer from the engines' profile stores.
void installProfileHomes();

} // namespace mirovanti::EngineSessionHomes
