#include "app/System/LaterServices.h"

namespace mirovanti::LaterServices {

void installRemoteDesignFactory() { }
void installDesignStudioBridge() { }
void interruptDesignTeamJobs() { }

} // namespace mirovanti::LaterServices
