#include "Harness/HarnessSession.h"

#include "Models/Project.h"

namespace mirovanti {

namespace {
const std::optional<QUuid>& storedProfile(HarnessProvider provider, const Project& project)
{
    switch (provider) {
    case HarnessProvider::Codex: return project.codexProfileID;
    case HarnessProvider::Gemini: return project.geminiProfileID;
    case HarnessProvider::Claude: break;
    }
    return project.claudeProfileID;
}
} // namespace

// No conversation runs yet, so none ever has to move.
bool HarnessSession::needsProfileSwitch(HarnessProvider, const std::optional<QUuid>&, const Project&)
{
    return false;
}

bool HarnessSession::projectNeedsProfileSwitch(HarnessProvider, const std::optional<QUuid>&, const Project&)
{
    return false;
}

void HarnessSession::changeProjectProfile(HarnessProvider provider, const std::optional<QUuid>& profileID,
                                          const Project& project, bool, EngineProfileSwitch::Scope,
                                          const std::function<void()>& commitDefault)
{
    if (storedProfile(provider, project) != profileID)
        commitDefault();
}

} // namespace mirovanti
