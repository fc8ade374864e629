#include "app/Web/GlobalBrowser.h"

#include "app/Models/AppSettings.h"
#include "app/Models/SearchEngine.h"
#include "app/Web/WebRegistry.h"

#include <QRegularExpression>
#include <QUrl>
#include <algorithm>

namespace mirovanti {

GlobalBrowser& GlobalBrowser::shared()
{
    static GlobalBrowser browser;
    return browser;
}

void GlobalBrowser::setTabs(std::vector<BrowserTab> tabs)
{
    m_tabs = std::move(tabs);
    Q_EMIT changed();
}

std::optional<BrowserTab> GlobalBrowser::selectedTab() const
{
    if (m_selected)
        for (const BrowserTab& tab : m_tabs)
            if (tab.id == *m_selected)
                return tab;
    if (m_tabs.empty())
        return std::nullopt;
    return m_tabs.front();
}

void GlobalBrowser::select(const QUuid& id)
{
    m_selected = id;
    Q_EMIT changed();
}

BrowserTab GlobalBrowser::addTab(const std::optional<QString>& address, bool isPrivate, bool select)
{
    BrowserTab tab;
    tab.address = address.value_or(homePage(AppSettings::shared().searchEngineName()));
    tab.isPrivate = isPrivate;
    m_tabs.push_back(tab);
    if (select)
        m_selected = tab.id;
    Q_EMIT changed();
    return tab;
}

void GlobalBrowser::closeTab(const QUuid& id)
{
    const auto it = std::find_if(m_tabs.begin(), m_tabs.end(), [&](const BrowserTab& tab) { return tab.id == id; });
    if (it == m_tabs.end())
        return;
    const auto at = it - m_tabs.begin();
    m_tabs.erase(it);
    m_pageTitles.remove(id);
    WebRegistry::shared().close(id);
    // The next private tab starts without what the last ones kept.
    if (std::none_of(m_tabs.begin(), m_tabs.end(), [](const BrowserTab& tab) { return tab.isPrivate; }))
        WebRegistry::shared().dropPrivateStore();
    if (m_tabs.empty()) {
        addTab(std::nullopt, false, true);
        return;
    }
    if (m_selected == id)
        m_selected = m_tabs[std::min<size_t>(at, m_tabs.size() - 1)].id;
    Q_EMIT changed();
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

QString browserTabTitle(const std::optional<QString>& pageTitle, const QString& address)
{
    if (pageTitle) {
        static const QRegularExpression unread(QStringLiteral("^\\([0-9+]+\\)\\s*"));
        const QString title = pageTitle->trimmed().remove(unread).trimmed();
        if (!title.isEmpty())
            return title;
    }
    const QUrl url(address);
    if (url.isValid() && !url.host().isEmpty())
        return url.host();
    return address;
}

} // namespace mirovanti
