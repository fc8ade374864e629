#include "app/Agent/BuildToolsInstall.h"

#include "core/Agent/AgentBuildTools.h"
#include "app/Agent/AgentResourceMonitor.h"
#include "core/Foundation/Error.h"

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
