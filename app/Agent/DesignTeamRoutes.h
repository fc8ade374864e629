#pragma once

#include "app/Design/DesignStudioBridge.h"

namespace mirovanti {

class DesignTeamRunner;

// The design bridge's two design-team routes, "team/delegate" and
// "team/job", over the runner; installed on the bridge at launch.
namespace DesignTeamRoutes {

void install(DesignStudioBridge& bridge, DesignTeamRunner& runner);
// Queues a job and answers at once.
void teamDelegate(const Json& body, DesignTeamRunner& runner, const DesignStudioBridge::Reply& reply);
// Answers one job, after waiting up to "wait" seconds for it to finish.
void teamJob(const Json& body, DesignTeamRunner& runner, const DesignStudioBridge::Reply& reply);

} // namespace DesignTeamRoutes
} // namespace mirovanti
