#pragma once

#include "core/Harness/HarnessProvider.h"
#include "app/Models/EngineStatus.h"

#include <QFuture>

namespace mirovanti {

// An engine installer's fresh status: the availability service re-probes
// every engine now, then the engine's program is asked for its version off
// the main thread (3 s). agy's accounts come back unknown: its sign-in is
// told by the installer's own confirmation.
QFuture<EngineStatus> engineInstallStatus(HarnessProvider provider);

} // namespace mirovanti
