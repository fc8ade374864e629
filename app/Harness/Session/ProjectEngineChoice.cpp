/*
 * Puts a person's account or agents choice for a project through its check before the store sees
 * it. An account change runs through HarnessSession::changeProjectProfile with the store write as
 * its callback; an agents change is dropped when the roster says the engine can't be disabled.
 * Neither function reports a refusal, so callers must read the store again.
 */
#include "app/Harness/Session/ProjectEngineChoice.h"

#include "app/Engines/ProjectEngineRoster.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Models/AppSettings.h"
#include "app/Store/ProjectStore.h"

namespace mirovanti {

void ProjectEngineChoice::setProfile(ProjectStore& store, HarnessProvider provider,
                                     const std::optional<QUuid>& profileID, const QUuid& projectID, bool confirmed,
                                     EngineProfileSwitch::Scope scope)
{
    const auto current = store.project(projectID);
    if (!current)
        return;
    // Choosing the stored account again still goes ahead when the current scope has a session left
    // to switch.
    if (current->profileID(provider) == profileID) {
        const bool stillMoves = HarnessSession::needsProfileSwitch(provider, profileID, *current)
            || (scope == EngineProfileSwitch::Scope::project
                && HarnessSession::projectNeedsProfileSwitch(provider, profileID, *current));
        if (!stillMoves)
            return;
    }
    HarnessSession::changeProjectProfile(provider, profileID, *current, confirmed, scope,
                                         [&store, provider, profileID, projectID] {
                                             store.storeProfile(provider, profileID, projectID);
                                         });
}

void ProjectEngineChoice::setAgents(ProjectStore& store, HarnessProvider provider, const std::optional<bool>& on,
                                    const QUuid& projectID)
{
    // For Codex and agy no choice means the app-wide switch, so clearing the
    // choice switches the engine off while that switch is off.
    const AppSettings& settings = AppSettings::shared();
    const bool appWide = provider == HarnessProvider::codex ? settings.codexAgentsEnabled()
                                                            : settings.geminiAgentsEnabled();
    // An empty optional isn't equal to false, so "no choice" needs the second half: codex with its
    // app-wide switch off counts as switching off, claude never does.
    const bool switchesOff = on == false || (!on && provider != HarnessProvider::claude && !appWide);
    if (switchesOff && !ProjectEngineRoster::canDisable(provider, projectID))
        return;
    store.storeAgents(provider, on, projectID);
}

} // namespace mirovanti
