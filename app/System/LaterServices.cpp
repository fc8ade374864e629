#include "app/System/LaterServices.h"

namespace mirovanti::LaterServices {

void installRemoteDesignFactory() { }
void installDesignStudioBridge() { }
void startSessionWatcher() { }
void startPhoneCaller() { }
void startThreadWaitingNotifications() { }
void installAgentPanel() { }
void uninstallAgentPanel() { }
void stopDevServers() { }
void interruptDesignTeamJobs() { }
void stopManagedTunnel() { }

} // namespace mirovanti::LaterServices
