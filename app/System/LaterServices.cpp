#include "app/System/LaterServices.h"

namespace mirovanti::LaterServices {

void startCanvasDesignBridge() { }
void installRemoteDesignFactory() { }
void installDesignStudioBridge() { }
void startPhoneServer() { }
void startSessionWatcher() { }
void startAgentBridge() { }
void startHarnessBridge() { }
void startPhoneCaller() { }
void startThreadWaitingNotifications() { }
void installAgentPanel() { }
void uninstallAgentPanel() { }
void stopDevServers() { }
void interruptDesignTeamJobs() { }
void stopManagedTunnel() { }
void applyInitialEngineSelection(
    const std::vector<HarnessProvider>& selection, const std::vector<EngineStatus>& statuses)
{
    initialEngineSelections().push_back({ selection, statuses });
}

std::vector<InitialEngineSelection>& initialEngineSelections()
{
    static std::vector<InitialEngineSelection> calls;
    return calls;
}

} // namespace mirovanti::LaterServices
