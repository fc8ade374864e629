#include "Agent/BuildToolsInstall.h"

#include "Agent/AgentBuildTools.h"
#include "Agent/AgentResourceMonitor.h"
#include "Foundation/Error.h"

namespace mirovanti::AgentBuildTools {

void install(const QString& folder)
{
    // The settings exist and are current before any shim can run.
    AgentResourceMonitor::shared().refresh();
    try {
        writeTools(folder, configurationPath());
    } catch (const Error& error) {
        qWarning("Mirovanti: cannot write build tools: %s", error.what());
    }
}

} // namespace mirovanti::AgentBuildTools
