#include "Host/RemoteSessionLink.h"

#include "Host/HostRegistry.h"

namespace mirovanti {

RemoteSessionBinding* RemoteSessionLink::connection() const
{
    if (binding && binding->active)
        return binding;
    const std::optional<Project> project = currentProject();
    if (!project || !project->hostID)
        return nullptr;
    return HostRegistry::shared().sessionBindings.value(*project->hostID);
}

} // namespace mirovanti
