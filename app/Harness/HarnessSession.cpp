/*
 * Answers whether an account change would move conversations, and applies such a change to the
 * project.
 */
#include "Harness/HarnessSession.h"

#include "Models/Project.h"

namespace mirovanti {

// No conversation runs yet, so none ever has to move.
bool HarnessSession::needsProfileSwitch(HarnessProvider, const std::optional<QUuid>&, const Project&)
{
    return false;
}

bool HarnessSession::projectNeedsProfileSwitch(HarnessProvider, const std::optional<QUuid>&, const Project&)
{
    return false;
}

// The confirmation flag and the scope have no effect here.
void HarnessSession::changeProjectProfile(HarnessProvider provider, const std::optional<QUuid>& profileID,
                                          const Project& project, bool, EngineProfileSwitch::Scope,
                                          const std::function<void()>& commitDefault)
{
    // commitDefault runs at most once, before this returns, and is skipped when the project
    // already uses that profile.
    if (project.profileID(provider) != profileID)
        commitDefault();
}

} // namespace mirovanti
