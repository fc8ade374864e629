#include "Host/HostRegistry.h"

namespace mirovanti {

HostRegistry& HostRegistry::shared()
{
    static HostRegistry registry;
    return registry;
}

QString HostRegistry::describe(const std::exception& error)
{
    // Host errors carry their sentence; the connection's own texts come with
    // the host connections.
    return QString::fromUtf8(error.what());
}

} // namespace mirovanti
