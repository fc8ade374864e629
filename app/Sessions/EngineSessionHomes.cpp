/*
 * Maps an engine, and optionally one of its account profiles, to the folder where it keeps its
 * configuration.
 */
#include "Sessions/EngineSessionHomes.h"

#include "Models/EngineProfiles.h"

#include <QDir>

namespace mirovanti::EngineSessionHomes {

QString sharedHome(HarnessProvider provider)
{
    switch (provider) {
    case HarnessProvider::codex:
        return QDir::homePath() + QStringLiteral("/.codex");
    case HarnessProvider::gemini:
        // Gemini gets the home folder itself, with no dot folder added.
        return QDir::homePath();
    case HarnessProvider::claude:
        // Claude leaves the switch for the last return, which also gives the function a result on
        // every path.
        break;
    }
    return QDir::homePath() + QStringLiteral("/.claude");
}

EngineSessionHome home(HarnessProvider provider, const std::optional<QUuid>& profileID)
{
    const EngineProfile profile = EngineProfileStore::of(provider).profile(profileID);
    return {provider, profile.resolvedDirectory().value_or(sharedHome(provider)), profile.id, profile.name};
}

} // namespace mirovanti::EngineSessionHomes
