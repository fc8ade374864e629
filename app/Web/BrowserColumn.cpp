/*
 * Flips a workspace's membership in one shared set and signals each flip with its id.
 */
#include "Web/BrowserColumn.h"

namespace mirovanti {

BrowserColumn& BrowserColumn::shared()
{
    static BrowserColumn instance;
    return instance;
}

void BrowserColumn::toggle(const QUuid& workspaceID)
{
    // `remove` answers false for an absent id, which is then inserted.
    if (!m_open.remove(workspaceID))
        m_open.insert(workspaceID);
    Q_EMIT changed(workspaceID);
}

} // namespace mirovanti
