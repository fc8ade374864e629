/*
 * Creates one pool of at most two threads on first use and never deletes it.
 */
#include "app/Meet/MeetReadPool.h"

#include <QThreadPool>

namespace mirovanti {

QThreadPool& meetReadPool()
{
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(2);
        return made;
    }();
    return *pool;
}

} // namespace mirovanti
