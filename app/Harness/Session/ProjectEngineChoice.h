#pragma once

#include "app/Harness/Session/EngineProfileSwitch.h"
#include "core/Harness/HarnessProvider.h"

#include <QUuid>
#include <optional>

namespace mirovanti {

class ProjectStore;

// A project's engine choices as the person makes them: the project's
// conversations are asked before its account changes, and one engine stays on.
// The store only keeps what was decided.
struct ProjectEngineChoice {
    // None stores the engine's default account.
    static void setProfile(ProjectStore& store, HarnessProvider provider, const std::optional<QUuid>& profileID,
                           const QUuid& projectID, bool confirmed, EngineProfileSwitch::Scope scope);
    // At least one engine stays on; saves at once.
    static void setAgents(ProjectStore& store, HarnessProvider provider, const std::optional<bool>& on,
                          const QUuid& projectID);
};

} // namespace mirovanti
