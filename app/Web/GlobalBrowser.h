#pragma once

#include "app/Web/AgentBrowser.h"
#include "core/Foundation/KeptRecords.h"

#include <QObject>

class QTimer;

namespace mirovanti {

class AppSettings;
class BrowserProfiles;

// The app-wide browser: one ordered list of the tabs of every browsing
// profile, each profile's selection, the agent map and the page title of each
// live tab; as an `AgentBrowser` it acts on the current profile's tabs. Tabs
// and selections are kept in the user defaults under "globalBrowserTabs",
// written 0.3 s after the last change; private tabs and the agent map never
// are. Main thread.
class GlobalBrowser : public QObject, public AgentBrowser {
    Q_OBJECT
public:
    static GlobalBrowser& shared();
    // Reads what the settings' user defaults keep at once.
    GlobalBrowser(WebRegistry& registry, BrowserProfiles& profiles, AppSettings& settings, QObject* parent = nullptr);

    static const QString defaultsKey;
    // The user-defaults key tabs that could not be read were kept under; the
    // profile menu says so once and clears it.
    QString unreadableValue;
    // Tabs that could not be read and are kept as they are, until the
    // profile menu has said so.
    QString keptNotice;

    // Every profile's tabs, private ones too, in order of creation.
    const std::vector<BrowserTab>& allTabs() const { return m_tabs; }
    void setTabs(std::vector<BrowserTab> tabs);
    // Profile id -> its selected tab; a profile without an entry selects its first tab.
    const QHash<QUuid, QUuid>& selectionByProfile() const { return m_selected; }
    // A new tab of the current profile on the address, else on the chosen
    // search engine's home page; selected when asked or when the profile has
    // no selection yet.
    BrowserTab addTab(const std::optional<QString>& address, bool isPrivate, bool select);
    // Closes the current profile's private tabs.
    void closePrivateTabs();
    // Removes every tab of the profile and its selection before the profile
    // goes; adds none, and leaves the agent map alone.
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
    // Closes the tab's page; its profile then selects its last tab left, and
    // the current profile never stays without a tab.
    void closeTab(const QUuid& tabID) override;
    // The current profile's selection; any id is kept.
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
    void scheduleSave();
    void save();
    void load();

    WebRegistry& m_registry;
    BrowserProfiles& m_profiles;
    AppSettings& m_settings;
    std::vector<BrowserTab> m_tabs;
    // The tabs that could not be read, written back with every save.
    KeptRecords m_keptTabs;
    QHash<QUuid, QUuid> m_selected;
    QHash<QString, QUuid> m_agentTabs;
    QHash<QUuid, QString> m_pageTitles;
    // The pending save; restarted by every change (named "globalBrowserTabs.save").
    QTimer* m_saveTimer;
};

} // namespace mirovanti
