/*
 * Builds the list of log folders for usage scanning by walking each engine's stored profiles and
 * appending that engine's subfolder to the profile's directory.
 */
#include "app/Models/UsageProfileRoots.h"

#include "app/Models/EngineProfileStore.h"

namespace mirovanti {

std::vector<UsageLogRoot> engineProfileUsageRoots()
{
    static const std::tuple<HarnessProvider, const char*, const char*> engines[] = {
        {HarnessProvider::claude, "/projects", "claude"},
        {HarnessProvider::codex, "/sessions", "codex"},
        {HarnessProvider::gemini, "/.gemini/tmp", "gemini"}, // an agy account's folder stands for its home
    };
    std::vector<UsageLogRoot> roots;
    for (const auto& [provider, inside, word] : engines) {
        const EngineProfileStore& store = EngineProfileStore::of(provider);
        for (const EngineProfile& profile : store.profiles()) {
            // The default profile is left out here, so the result is empty when an engine has no
            // others.
            if (profile.id == store.defaultProfileID())
                continue;
            // A profile whose directory does not resolve is skipped.
            if (const auto folder = profile.resolvedDirectory())
                roots.push_back({*folder + QLatin1String(inside), QLatin1String(word)});
        }
    }
    return roots;
}

} // namespace mirovanti
