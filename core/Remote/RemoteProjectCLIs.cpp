#include "Remote/RemoteProjectCLIs.h"

namespace mirovanti {

RemoteProjectCLIs& RemoteProjectCLIs::shared()
{
    static RemoteProjectCLIs registry;
    return registry;
}

} // namespace mirovanti
