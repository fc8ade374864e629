#include "Host/HostRegistry.h"

namespace mirovanti {

HostRegistry& HostRegistry::shared()
{
    static HostRegistry registry;
    return registry;
}

} // namespace mirovanti
