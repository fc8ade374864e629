#include "app/Web/WebRegistry.h"

#include "app/Models/BrowserTab.h"
#include "app/Models/Project.h"
#include "app/Store/ProjectStore.h"
#include "app/Web/WebController.h"

#include <QWebEngineProfile>

namespace mirovanti {

WebRegistry& WebRegistry::shared()
{
    static WebRegistry registry;
    return registry;
}

WebRegistry::WebRegistry() = default;

WebRegistry::~WebRegistry()
{
    // Views go before the profile their pages use.
    m_controllers.clear();
}

WebController* WebRegistry::existingController(const QUuid& tabID) const
{
    return m_controllers.value(tabID).get();
}

QWebEngineProfile* WebRegistry::privateProfile()
{
    if (!m_privateProfile)
        m_privateProfile = std::make_unique<QWebEngineProfile>();
    return m_privateProfile.get();
}

WebController* WebRegistry::controller(const BrowserTab& tab, QWebEngineProfile* profile)
{
    if (WebController* existing = existingController(tab.id))
        return existing;
    QWebEngineProfile* dataStore = profile ? profile
        : tab.isPrivate                    ? privateProfile()
                                           : QWebEngineProfile::defaultProfile();
    auto controller = std::make_shared<WebController>(tab.id, tab.address, dataStore, profile == nullptr);
    m_controllers.insert(tab.id, controller);
    lastActive.insert(tab.id, QDateTime::currentDateTimeUtc());
    Q_EMIT changed();
    return controller.get();
}

void WebRegistry::close(const QUuid& tabID)
{
    lastActive.remove(tabID);
    if (m_controllers.remove(tabID))
        Q_EMIT changed();
}

void WebRegistry::follow(ProjectStore& store)
{
    connect(&store, &ProjectStore::browserTabClosing, this, &WebRegistry::close);
    connect(&store, &ProjectStore::projectClosing, this, [this](const Project& project) {
        for (const BrowserTab& tab : project.browserTabs)
            close(tab.id);
    });
}

} // namespace mirovanti
