#include "Host/HostRegistry.h"

#include <algorithm>

namespace mirovanti {

HostRegistry& HostRegistry::shared()
{
    static HostRegistry registry;
    return registry;
}

const HostRecord* HostRegistry::host(const QString& id) const
{
    const auto it = std::find_if(hosts.begin(), hosts.end(), [&](const HostRecord& host) { return host.id == id; });
    return it == hosts.end() ? nullptr : &*it;
}

QString HostRegistry::describe(const std::exception& error)
{
    // Host errors carry their sentence; the connection's own texts come with
    // the host connections.
    return QString::fromUtf8(error.what());
}

} // namespace mirovanti
