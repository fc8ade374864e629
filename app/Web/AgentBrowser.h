#pragma once

#include "app/Models/BrowserTab.h"

#include <QHash>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWebEngineProfile;

namespace mirovanti {

class WebController;
class WebRegistry;

// Every in-app browser as agents, pages and the browser surface drive it:
// the app-wide browser and each project's. Main thread.
class AgentBrowser {
public:
    virtual ~AgentBrowser() = default;

    // Tabs in display order.
    virtual std::vector<BrowserTab> tabs() const = 0;
    virtual std::optional<BrowserTab> selectedTab() const = 0;
    // Agent key -> the tab that agent drives; lasts for the run only.
    virtual QHash<QString, QUuid> agentTabs() const = 0;
    virtual void setAgentTabs(QHash<QString, QUuid> tabs) = 0;
    // The selected tab, making a first tab when there is none; none when the
    // browser can't have tabs.
    virtual std::optional<BrowserTab> ensureTab() = 0;
    // Without an address the home page of the chosen search engine.
    virtual std::optional<BrowserTab> openTab(const std::optional<QString>& address, bool select) = 0;
    virtual void closeTab(const QUuid& tabID) = 0;
    virtual void select(const QUuid& tabID) = 0;
    virtual void setAddress(const QString& address, const QUuid& tabID) = 0;
    // The registry that holds the web views of this browser's tabs.
    virtual WebRegistry& webRegistry() const = 0;
    // A browser acting on the same tabs that a tab's page callbacks keep.
    virtual std::shared_ptr<AgentBrowser> retained() const = 0;

    // Reads the agent map, lets the caller change it and writes it back once.
    void changeAgentTabs(const std::function<void(QHash<QString, QUuid>&)>& change);
    // Tab id -> the agent driving it; of agents sharing a tab, the key that sorts first.
    QHash<QUuid, QString> tabOwners() const;
    // Makes (or takes) the tab's web view and routes its page's addresses,
    // new tabs and pop-ups to this browser; tabs it opens are selected when
    // `isVisible`. Replaces what an earlier wiring set.
    void wire(const BrowserTab& tab, bool isVisible) const;
    // A page's new window as a new tab of this browser, its page on the
    // opener's website data; none when no tab could be added.
    WebController* popup(QWebEngineProfile* openerProfile, bool select);
    // Gives the browser a tab and a valid selection, stamps the selected tab
    // active and wires it (visible) and every other live tab (hidden); no
    // web view is made for a tab neither selected nor live.
    void prepare();
};

} // namespace mirovanti
