#include "app/System/LaterServices.h"

namespace mirovanti::LaterServices {

void installRemoteDesignFactory() { }
void interruptDesignTeamJobs() { }

} // namespace mirovanti::LaterServices
