#pragma once

#include "core/Harness/ThreadOptions.h"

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
    // The engine's switch in the project's settings is shown greyed out.
    static bool toggleDisabled(HarnessProvider provider, const std::optional<QUuid>& projectID);
    // The tool tip of that switch.
    static QString help(HarnessProvider provider, const std::optional<QUuid>& projectID);
    // The engine's roster answer for a project of the current store; no id,
    // no store or an unknown id means the project does not choose.
    static bool isEnabled(HarnessProvider provider, const std::optional<QUuid>& projectID);
};

// Claude runs in a project only while it is on app-wide and the project does
// not switch it off.
struct ClaudeRoster {
    static bool enabled(const std::optional<QUuid>& projectID) { return ProjectEngineRoster::isEnabled(HarnessProvider::claude, projectID); }
};

// Codex and agy follow the project's choice in either direction, else the app-wide switch.
struct CodexRoster {
    static bool enabled(const std::optional<QUuid>& projectID) { return ProjectEngineRoster::isEnabled(HarnessProvider::codex, projectID); }
};

struct GeminiRoster {
    static bool enabled(const std::optional<QUuid>& projectID) { return ProjectEngineRoster::isEnabled(HarnessProvider::gemini, projectID); }
};

} // namespace mirovanti
