#pragma once

#include <functional>

namespace mirovanti {

// Qt ends the process with exit(1) when the connection to its display breaks (a logout, a
// forwarded display that drops). The static objects' destructors would then run under a live
// application and reach objects already destroyed: a crash, or a loop for ever. The program
// ends there instead, as it quits: `ending` runs, then the process exits at once.
namespace DisplayLoss {
void install(std::function<void()> ending);
}

} // namespace mirovanti
