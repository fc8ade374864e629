#pragma once

namespace mirovanti {

// Where the launch, the quit and the menus reach services of features still
// to come. Each hook is named after the service and does nothing until that
// feature lands and fills it in.
namespace LaterServices {

// What the quit stops besides terminals and engines.
void interruptDesignTeamJobs();

} // namespace LaterServices
} // namespace mirovanti
