/*
 * Relays each post as the posted signal of one process-wide object, created on first use.
 */
#include "core/Foundation/NotificationCenter.h"

namespace mirovanti {

NotificationCenter& NotificationCenter::shared()
{
    static NotificationCenter center;
    return center;
}

void NotificationCenter::post(const QString& name, const QVariant& object)
{
    Q_EMIT posted(name, object);
}

} // namespace mirovanti
