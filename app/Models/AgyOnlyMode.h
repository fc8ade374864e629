#pragma once

#include "core/Harness/ThreadOptions.h"

#include <map>

namespace mirovanti {

// The roles a project switches to when it runs every thread on agy.
struct AgyOnlyMode {
    static const std::map<ThreadKind, ThreadRole>& roles();
};

} // namespace mirovanti
