/*
 * Hands out one process-wide mutex, created on the first call.
 */
#include "core/Design/DesignPublicationLock.h"

namespace mirovanti {

std::recursive_mutex& publicationLock()
{
    static std::recursive_mutex lock;
    return lock;
}

} // namespace mirovanti
