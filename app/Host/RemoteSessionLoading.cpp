#include "Host/RemoteSessionLoading.h"

#include "Host/HostRegistry.h"
#include "Models/Project.h"

namespace mirovanti::RemoteSessionLoading {

QString hostName(const Project& project)
{
    const HostRecord* host = project.hostID ? HostRegistry::shared().host(*project.hostID) : nullptr;
    return host ? host->displayName : QStringLiteral("server");
}

} // namespace mirovanti::RemoteSessionLoading
