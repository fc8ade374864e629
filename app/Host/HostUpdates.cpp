#include "app/Host/HostUpdates.h"

namespace mirovanti {

HostUpdates& HostUpdates::shared()
{
    static HostUpdates* updates = new HostUpdates;
    return *updates;
}

void HostUpdates::prepare(const QString& id)
{
    if (running)
        return;
    selected = id;
    Q_EMIT changed();
}

} // namespace mirovanti
