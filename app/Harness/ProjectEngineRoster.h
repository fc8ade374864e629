#pragma once

#include "Harness/ThreadOptions.h"

#include <QUuid>
#include <optional>

namespace mirovanti {

struct Project;

// Which engines a project runs threads on.
class ProjectEngineRoster {
public:
    // A project that never chose follows the app-wide settings for Codex and Gemini.
    static bool isEnabled(HarnessProvider provider, const Project* project);
    // True when another engine stays on after switching this one off.
    static bool canDisable(HarnessProvider provider, const std::optional<QUuid>& projectID);
};

} // namespace mirovanti
