#include "Host/RemoteEngineAccounts.h"

#include "Models/EngineProfiles.h"
#include "Models/Project.h"

#include <QFileInfo>

namespace mirovanti::RemoteEngineAccounts {

std::optional<QString> profileName(HarnessProvider provider, const Project& project,
                                   const std::optional<QStringList>& capabilities)
{
    if (provider == HarnessProvider::gemini
        && (!capabilities || !capabilities->contains(QStringLiteral("gemini-profiles"))))
        return std::nullopt;
    const EngineProfile profile = EngineProfileStore::of(provider).profile(project.profileID(provider));
    if (profile.id == EngineProfileStore::of(provider).defaultProfileID())
        return std::nullopt;
    // On the host a profile is known by the name of its folder.
    const auto folder = profile.resolvedDirectory();
    return folder ? QFileInfo(*folder).fileName() : profile.name;
}

} // namespace mirovanti::RemoteEngineAccounts
