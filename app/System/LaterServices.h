#pragma once

namespace mirovanti {

// Where the launch, the quit and the menus reach services of features still
// to come. Each hook is named after the service and does nothing until that
// feature lands and fills it in.
namespace LaterServices {

// Remote design workspaces.
void installRemoteDesignFactory();

} // namespace LaterServices
} // namespace mirovanti
