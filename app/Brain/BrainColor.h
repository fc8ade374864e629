#pragma once

#include "core/Harness/HarnessProvider.h"
#include "core/Harness/ThreadOptions.h"

#include <QColor>

namespace mirovanti {

// The one colour of a kind's region, leader, dot and card border when the kind
// runs on an engine: the engine's colour turned a little in hue and lightness
// per kind, so neighbouring regions on one engine stay apart.
QColor brainColor(HarnessProvider provider, ThreadKind kind);

} // namespace mirovanti
