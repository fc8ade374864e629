#pragma once

#include "core/Harness/HarnessProvider.h"

#include <QString>

namespace mirovanti {

// Whether an engine's own conversation id has the form its engine gives it
// (a UUID for Claude and Codex; letters, digits, "_" and "-" for agy, never
// beginning with "-"): only such an id may go onto a command line.
bool isEngineConversationID(HarnessProvider provider, const QString& id);

} // namespace mirovanti
