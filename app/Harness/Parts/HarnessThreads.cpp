/*
 * Counts changes on one shared object and signals each new count.
 */
#include "app/Harness/Parts/HarnessThreads.h"

namespace mirovanti {

HarnessThreads& HarnessThreads::shared()
{
    static HarnessThreads threads;
    return threads;
}

void HarnessThreads::bump()
{
    Q_EMIT revisionChanged(++m_revision);
}

} // namespace mirovanti
