#include "Tasks/TasksMCP.h"

#include "Engines/GeminiMCPConfigCore.h"

namespace mirovanti::TasksMCP {

void run(const QString&)
{
    GeminiMCPConfigCore::serveNothing(serverName);
}

} // namespace mirovanti::TasksMCP
