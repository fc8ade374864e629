#include "Host/RemoteSessionBinding.h"

namespace mirovanti {

// No daemon connection exists yet, so there is nothing to register with.
void RemoteSessionBinding::registerProject(const Project&) {}

} // namespace mirovanti
