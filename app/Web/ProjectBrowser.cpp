#include "app/Web/ProjectBrowser.h"

#include "app/Store/ProjectStore.h"
#include "app/Web/WebController.h"
#include "app/Web/WebRegistry.h"

#include <QPointer>

namespace mirovanti {

std::optional<ProjectBrowser> ProjectBrowser::make(ProjectStore& store, WebRegistry& registry, const QUuid& projectID)
{
    if (!store.project(projectID))
        return std::nullopt;
    return ProjectBrowser(store, registry, projectID);
}

void ProjectBrowser::wire(const BrowserTab& tab, bool isVisible) const
{
    WebController* controller = m_registry->controller(tab);
    // A page may outlive the store it reports to, as the app quits.
    const QPointer<ProjectStore> store = m_store;
    const QUuid projectID = m_projectID;
    const QUuid tabID = tab.id;
    controller->onAddressCommitted = [store, projectID, tabID](const QString& address) {
        if (store)
            store->setBrowserAddress(address, tabID, projectID);
    };
    controller->onRequestNewTab = [store, projectID, isVisible](const QUrl& url) {
        if (store)
            store->addBrowserTab(projectID, url.toString(), isVisible);
    };
    controller->onRequestPopup = [browser = *this, store, controller, isVisible]() -> WebController* {
        const auto opened = store ? store->addBrowserTab(browser.m_projectID, QStringLiteral("about:blank"), isVisible)
                                  : std::nullopt;
        if (!opened)
            return nullptr;
        WebController* popup = browser.m_registry->controller(*opened, controller->profile());
        browser.wire(*opened, isVisible);
        popup->onClose = [store, projectID = browser.m_projectID, tabID = opened->id] {
            if (store)
                store->closeBrowserTab(tabID, projectID);
        };
        return popup;
    };
}

} // namespace mirovanti
