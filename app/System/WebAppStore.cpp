#include "app/System/WebAppStore.h"

namespace mirovanti {

WebAppStore& WebAppStore::shared()
{
    static WebAppStore store;
    return store;
}

void WebAppStore::setPinned(std::vector<WebApp> apps)
{
    m_pinned = std::move(apps);
    Q_EMIT changed();
}

std::optional<WebApp> WebAppStore::app(const QUuid& id) const
{
    for (const WebApp& app : m_pinned)
        if (app.id == id)
            return app;
    return std::nullopt;
}

} // namespace mirovanti
