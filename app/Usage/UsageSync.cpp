#include "app/Usage/UsageSync.h"

namespace mirovanti {

UsageSync& UsageSync::shared()
{
    static UsageSync sync;
    return sync;
}

// Usage accounting has no upload yet; starting has nothing to run until it does.
void UsageSync::start() {}

} // namespace mirovanti
