/*
 * Hands out one process-wide notifier object, made on first use.
 */
#include "app/Remote/ThreadWaitingNotifications.h"

namespace mirovanti {

ThreadWaitingNotifications& ThreadWaitingNotifications::shared()
{
    static ThreadWaitingNotifications notifier;
    return notifier;
}

} // namespace mirovanti
