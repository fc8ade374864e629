/*
 * Ties the web views of a browser's tabs to the browser itself and works out which agent holds
 * which tab. prepare settles the selection, then wire gives page callbacks their targets: openTab
 * for new tabs, popup for new windows. popup wires the tab it opens in turn, so pages opened from
 * pages behave alike. Tabs and views are reached only through the virtual methods.
 */
#include "app/Web/AgentBrowser.h"

#include "app/Web/WebController.h"
#include "app/Web/WebRegistry.h"

#include <QUrl>

namespace mirovanti {

void AgentBrowser::changeAgentTabs(const std::function<void(QHash<QString, QUuid>&)>& change)
{
    QHash<QString, QUuid> tabs = agentTabs();
    change(tabs);
    setAgentTabs(std::move(tabs));
}

QHash<QUuid, QString> AgentBrowser::tabOwners() const
{
    const QHash<QString, QUuid> agents = agentTabs();
    QHash<QUuid, QString> owners;
    for (auto it = agents.cbegin(); it != agents.cend(); ++it) {
        // The same agent marks a shared tab in every run.
        const auto owner = owners.constFind(it.value());
        // Hash order is arbitrary, so the smaller key wins: agents "a" and "b" on one tab give
        // "a".
        if (owner == owners.cend() || it.key() < *owner)
            owners.insert(it.value(), it.key());
    }
    return owners;
}

void AgentBrowser::wire(const BrowserTab& tab, bool isVisible) const
{
    WebController* controller = webRegistry().controller(tab);
    // The callbacks hold this shared browser instead of `this`, so they don't depend on how long
    // the current object lives.
    const std::shared_ptr<AgentBrowser> browser = retained();
    controller->onAddressCommitted = [browser, tabID = tab.id](const QString& address) {
        browser->setAddress(address, tabID);
    };
    controller->onRequestNewTab = [browser, isVisible](const QUrl& url) { browser->openTab(url.toString(), isVisible); };
    controller->onRequestPopup = [browser, controller, isVisible]() {
        return browser->popup(controller->profile(), isVisible);
    };
}

WebController* AgentBrowser::popup(QWebEngineProfile* openerProfile, bool select)
{
    // The engine names no address before the new window's page loads.
    const auto opened = openTab(QStringLiteral("about:blank"), select);
    if (!opened)
        return nullptr;
    // The page the engine hands the window to is built on the opener's data first.
    WebController* controller = webRegistry().controller(*opened, openerProfile);
    wire(*opened, select);
    // Only tabs opened as pop-ups get a close callback here; wire sets none.
    controller->onClose = [browser = retained(), tabID = opened->id] { browser->closeTab(tabID); };
    return controller;
}

void AgentBrowser::prepare()
{
    // Runs before the selection is read, since it may create the first tab; there can still be
    // none afterwards.
    ensureTab();
    const std::optional<BrowserTab> selected = selectedTab();
    WebRegistry& registry = webRegistry();
    if (selected)
        registry.stamp(selected->id);
    for (const BrowserTab& tab : tabs()) {
        const bool isSelected = selected && tab.id == selected->id;
        if (isSelected || registry.existingController(tab.id))
            wire(tab, isSelected);
    }
}

} // namespace mirovanti
