#include "app/System/LaterServices.h"

namespace mirovanti::LaterServices {

void installRemoteDesignFactory() { }
void installDesignStudioBridge() { }
void startThreadWaitingNotifications() { }
void interruptDesignTeamJobs() { }

} // namespace mirovanti::LaterServices
