/*
 * Keeps one loading state for each project id asked about, for the rest of the program's run, and
 * finds a host's display name, with a fixed word when no record matches.
 */
#include "Host/RemoteSessionLoading.h"

#include "Host/HostRegistry.h"
#include "Models/Project.h"

#include <map>

namespace mirovanti {

RemoteSessionLoading& RemoteSessionLoading::state(const QUuid& projectID)
{
    // A map keeps every reference handed out valid.
    static std::map<QUuid, RemoteSessionLoading> states;
    return states[projectID];
}

QString RemoteSessionLoading::hostName(const Project& project)
{
    const HostRecord* host = project.hostID ? HostRegistry::shared().host(*project.hostID) : nullptr;
    return host ? host->displayName : QStringLiteral("server");
}

} // namespace mirovanti
