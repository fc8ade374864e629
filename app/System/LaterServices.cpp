/*
 * Gives the quit's hook an empty body: calling it changes nothing.
 */
#include "app/System/LaterServices.h"

namespace mirovanti::LaterServices {

void interruptDesignTeamJobs() { }

} // namespace mirovanti::LaterServices
