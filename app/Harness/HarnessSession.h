#pragma once

#include "Harness/EngineProfileSwitch.h"
#include "Harness/ThreadOptions.h"

#include <QUuid>
#include <functional>
#include <optional>

namespace mirovanti {

struct Project;

// The account moves of a project's conversations.
class HarnessSession {
public:
    // Whether the project's selected conversation of that engine would move.
    static bool needsProfileSwitch(HarnessProvider provider, const std::optional<QUuid>& profileID,
                                   const Project& project);
    // Whether any conversation of the project would move.
    static bool projectNeedsProfileSwitch(HarnessProvider provider, const std::optional<QUuid>& profileID,
                                          const Project& project);
    // Moves conversations as the scope says and runs commitDefault when the
    // project's stored account is to change.
    static void changeProjectProfile(HarnessProvider provider, const std::optional<QUuid>& profileID,
                                     const Project& project, bool confirmed, EngineProfileSwitch::Scope scope,
                                     const std::function<void()>& commitDefault);
};

} // namespace mirovanti
