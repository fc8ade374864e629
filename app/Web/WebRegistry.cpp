#include "Web/WebRegistry.h"

namespace mirovanti {

WebRegistry& WebRegistry::shared()
{
    static WebRegistry registry;
    return registry;
}

void WebRegistry::add(const QUuid& tabID, WebController* controller)
{
    close(tabID);
    controller->setParent(this);
    m_controllers.insert(tabID, controller);
    Q_EMIT changed();
}

void WebRegistry::close(const QUuid& tabID)
{
    if (WebController* controller = m_controllers.take(tabID)) {
        delete controller;
        Q_EMIT changed();
    }
}

} // namespace mirovanti
