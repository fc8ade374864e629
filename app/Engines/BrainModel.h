#pragma once

#include "core/Harness/ThreadOptions.h"

#include <vector>

namespace mirovanti {

// The state behind the model roles window; for now the roster of roles a
// person can choose for a thread kind.
struct BrainModel {
    // Claude's models, the Codex default and the models of the home's Codex
    // catalogue file, the Gemini default and the families of agy's
    // catalogue; every role without an effort.
    static std::vector<ThreadRole> registry();
};

} // namespace mirovanti
