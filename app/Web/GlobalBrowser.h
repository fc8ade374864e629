#pragma once

#include "app/Web/AgentBrowser.h"

#include <QObject>

namespace mirovanti {

class BrowserProfiles;

// The app-wide browser: the tabs of every browsing profile, each profile's
// selection, the agent map and the page title of each live tab; as an
// `AgentBrowser` it acts on the current profile's tabs. In memory only.
class GlobalBrowser : public QObject, public AgentBrowser {
    Q_OBJECT
public:
    static GlobalBrowser& shared();
    GlobalBrowser(WebRegistry& registry, BrowserProfiles& profiles, QObject* parent = nullptr);

    // Every profile's tabs, private ones too, in order.
    const std::vector<BrowserTab>& allTabs() const { return m_tabs; }
    void setTabs(std::vector<BrowserTab> tabs);
    // A new tab of the current profile on the address, else on the chosen
    // search engine's home page.
    BrowserTab addTab(const std::optional<QString>& address, bool isPrivate, bool select);
    // Closes every private tab.
    void closePrivateTabs();
    // Closes every tab of the profile, leaving it none, before the profile goes.
    void discardTabs(const QUuid& profileID);
    // The page title a tab's live page shows; none without a live page.
    std::optional<QString> pageTitle(const QUuid& tab) const;
    void setPageTitle(const QUuid& tab, std::optional<QString> title);

    // The current profile's tabs.
    std::vector<BrowserTab> tabs() const override;
    // The current profile's recorded selection, else its first tab.
    std::optional<BrowserTab> selectedTab() const override;
    QHash<QString, QUuid> agentTabs() const override { return m_agentTabs; }
    void setAgentTabs(QHash<QString, QUuid> tabs) override;
    std::optional<BrowserTab> ensureTab() override;
    std::optional<BrowserTab> openTab(const std::optional<QString>& address, bool select) override;
    // Closes the tab's page and selects its neighbour; the current profile
    // never stays without a tab.
    void closeTab(const QUuid& tabID) override;
    // The selected tab of the tab's profile.
    void select(const QUuid& tabID) override;
    void setAddress(const QString& address, const QUuid& tabID) override;
    WebRegistry& webRegistry() const override { return m_registry; }
    // Itself: it lives as long as the pages wired to it.
    std::shared_ptr<AgentBrowser> retained() const override;

Q_SIGNALS:
    void changed();

private:
    QUuid profileOf(const BrowserTab& tab) const;
    QUuid currentProfile() const;

    WebRegistry& m_registry;
    BrowserProfiles& m_profiles;
    std::vector<BrowserTab> m_tabs;
    // Profile id -> its selected tab.
    QHash<QUuid, QUuid> m_selected;
    QHash<QString, QUuid> m_agentTabs;
    QHash<QUuid, QString> m_pageTitles;
};

} // namespace mirovanti
