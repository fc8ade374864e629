#pragma once

#include "core/Harness/ThreadOptions.h"

namespace mirovanti {

// How a role is named to the person: the Claude model's name (Opus for a
// model it does not know), "Codex default" / "Gemini default" without a
// model, else the name the engine's model catalogue gives the model.
QString roleLabel(const ThreadRole& role);

} // namespace mirovanti
