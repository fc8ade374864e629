#include "app/Web/GlobalBrowser.h"

#include "app/Models/AppSettings.h"
#include "app/Models/BrowserProfiles.h"
#include "app/Models/SearchEngine.h"
#include "app/Web/WebRegistry.h"

#include <algorithm>

namespace mirovanti {

GlobalBrowser& GlobalBrowser::shared()
{
    static GlobalBrowser browser(WebRegistry::shared(), BrowserProfiles::shared());
    return browser;
}

GlobalBrowser::GlobalBrowser(WebRegistry& registry, BrowserProfiles& profiles, QObject* parent)
    : QObject(parent)
    , m_registry(registry)
    , m_profiles(profiles)
{
    connect(&profiles, &BrowserProfiles::currentProfileIDChanged, this, &GlobalBrowser::changed);
}

std::shared_ptr<AgentBrowser> GlobalBrowser::retained() const
{
    return std::shared_ptr<AgentBrowser>(const_cast<GlobalBrowser*>(this), [](AgentBrowser*) {});
}

QUuid GlobalBrowser::profileOf(const BrowserTab& tab) const
{
    return tab.profileID.value_or(BrowserProfiles::defaultProfileIdentifier);
}

QUuid GlobalBrowser::currentProfile() const { return m_profiles.currentProfileID(); }

void GlobalBrowser::setTabs(std::vector<BrowserTab> tabs)
{
    m_tabs = std::move(tabs);
    Q_EMIT changed();
}

std::vector<BrowserTab> GlobalBrowser::tabs() const
{
    std::vector<BrowserTab> shown;
    const QUuid profile = currentProfile();
    std::copy_if(m_tabs.begin(), m_tabs.end(), std::back_inserter(shown),
                 [&](const BrowserTab& tab) { return profileOf(tab) == profile; });
    return shown;
}

std::optional<BrowserTab> GlobalBrowser::selectedTab() const
{
    const std::vector<BrowserTab> shown = tabs();
    if (shown.empty())
        return std::nullopt;
    const auto selected = m_selected.constFind(currentProfile());
    if (selected != m_selected.cend())
        for (const BrowserTab& tab : shown)
            if (tab.id == *selected)
                return tab;
    return shown.front();
}

void GlobalBrowser::select(const QUuid& tabID)
{
    const auto it = std::find_if(m_tabs.begin(), m_tabs.end(), [&](const BrowserTab& tab) { return tab.id == tabID; });
    m_selected.insert(it == m_tabs.end() ? currentProfile() : profileOf(*it), tabID);
    Q_EMIT changed();
}

BrowserTab GlobalBrowser::addTab(const std::optional<QString>& address, bool isPrivate, bool select)
{
    BrowserTab tab;
    tab.address = address.value_or(homePage(AppSettings::shared().searchEngineName()));
    tab.isPrivate = isPrivate;
    if (currentProfile() != BrowserProfiles::defaultProfileIdentifier)
        tab.profileID = currentProfile();
    m_tabs.push_back(tab);
    if (select)
        m_selected.insert(currentProfile(), tab.id);
    Q_EMIT changed();
    return tab;
}

std::optional<BrowserTab> GlobalBrowser::openTab(const std::optional<QString>& address, bool select)
{
    return addTab(address, false, select);
}

std::optional<BrowserTab> GlobalBrowser::ensureTab()
{
    if (tabs().empty())
        return addTab(std::nullopt, false, true);
    return selectedTab();
}

void GlobalBrowser::closeTab(const QUuid& tabID)
{
    const auto it = std::find_if(m_tabs.begin(), m_tabs.end(), [&](const BrowserTab& tab) { return tab.id == tabID; });
    if (it == m_tabs.end())
        return;
    const QUuid profile = profileOf(*it);
    // The neighbour within the tab's profile: the tab that takes its place, else the one before.
    std::vector<BrowserTab> siblings;
    std::copy_if(m_tabs.begin(), m_tabs.end(), std::back_inserter(siblings),
                 [&](const BrowserTab& tab) { return profileOf(tab) == profile; });
    const auto at = std::find_if(siblings.begin(), siblings.end(), [&](const BrowserTab& tab) { return tab.id == tabID; })
        - siblings.begin();
    m_tabs.erase(it);
    siblings.erase(siblings.begin() + at);
    m_pageTitles.remove(tabID);
    m_agentTabs.removeIf([&](const auto& pair) { return pair.value() == tabID; });
    m_registry.close(tabID);
    // The next private tab starts without what the last ones kept.
    if (std::none_of(m_tabs.begin(), m_tabs.end(), [](const BrowserTab& tab) { return tab.isPrivate; }))
        m_registry.dropPrivateStore();
    if (m_selected.value(profile) == tabID) {
        if (siblings.empty())
            m_selected.remove(profile);
        else
            m_selected.insert(profile, siblings[std::min<size_t>(at, siblings.size() - 1)].id);
    }
    if (profile == currentProfile() && siblings.empty()) {
        addTab(std::nullopt, false, true);
        return;
    }
    Q_EMIT changed();
}

void GlobalBrowser::discardTabs(const QUuid& profileID)
{
    const auto ofProfile = [&](const BrowserTab& tab) { return profileOf(tab) == profileID; };
    for (const BrowserTab& tab : m_tabs)
        if (ofProfile(tab)) {
            m_pageTitles.remove(tab.id);
            m_agentTabs.removeIf([&](const auto& pair) { return pair.value() == tab.id; });
            m_registry.close(tab.id);
        }
    std::erase_if(m_tabs, ofProfile);
    m_selected.remove(profileID);
    if (std::none_of(m_tabs.begin(), m_tabs.end(), [](const BrowserTab& tab) { return tab.isPrivate; }))
        m_registry.dropPrivateStore();
    Q_EMIT changed();
}

void GlobalBrowser::closePrivateTabs()
{
    QList<QUuid> privateTabs;
    for (const BrowserTab& tab : m_tabs)
        if (tab.isPrivate)
            privateTabs << tab.id;
    for (const QUuid& id : privateTabs)
        closeTab(id);
}

void GlobalBrowser::setAgentTabs(QHash<QString, QUuid> tabs)
{
    m_agentTabs = std::move(tabs);
    Q_EMIT changed();
}

void GlobalBrowser::setAddress(const QString& address, const QUuid& tabID)
{
    for (BrowserTab& tab : m_tabs)
        if (tab.id == tabID && tab.address != address) {
            tab.address = address;
            Q_EMIT changed();
        }
}

std::optional<QString> GlobalBrowser::pageTitle(const QUuid& tab) const
{
    const auto it = m_pageTitles.constFind(tab);
    return it == m_pageTitles.cend() ? std::nullopt : std::optional(*it);
}

void GlobalBrowser::setPageTitle(const QUuid& tab, std::optional<QString> title)
{
    if (title)
        m_pageTitles.insert(tab, *title);
    else
        m_pageTitles.remove(tab);
    Q_EMIT changed();
}

} // namespace mirovanti
