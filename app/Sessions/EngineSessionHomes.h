#pragma once

#include "Sessions/EngineSessionHome.h"

namespace mirovanti {

// The configuration homes of the engines on this machine. Main thread (it
// reads the profile stores).
namespace EngineSessionHomes {

// The folder an engine uses when no profile names one.
QString sharedHome(HarnessProvider provider);
// The home of an account profile: its folder, or the shared home when it
// names none. An absent or unknown id gives the Default profile, so the
// result always carries a profile id and name.
EngineSessionHome home(HarnessProvider provider, const std::optional<QUuid>& profileID);

} // namespace EngineSessionHomes
} // namespace mirovanti
