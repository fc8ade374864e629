#include "app/System/LaterServices.h"

namespace mirovanti::LaterServices {

void installRemoteDesignFactory() { }
void installDesignStudioBridge() { }
void startAgentBridge() { }
void startHarnessBridge() { }
void startThreadWaitingNotifications() { }
void interruptDesignTeamJobs() { }

} // namespace mirovanti::LaterServices
