#pragma once

#include "app/Models/BrowserTab.h"

#include <QHash>
#include <QObject>
#include <optional>
#include <vector>

namespace mirovanti {

// The app-wide browser: the tabs of the current browsing profile and its
// selection, with the page title of each live tab.
class GlobalBrowser : public QObject {
    Q_OBJECT
public:
    static GlobalBrowser& shared();

    const std::vector<BrowserTab>& tabs() const { return m_tabs; }
    void setTabs(std::vector<BrowserTab> tabs);
    // The recorded selection, else the first tab; none without tabs.
    std::optional<BrowserTab> selectedTab() const;
    void select(const QUuid& id);
    // A new tab on the address, else on the chosen search engine's home page.
    BrowserTab addTab(const std::optional<QString>& address, bool isPrivate, bool select);
    // Closes the tab and selects its neighbour; the browser never stays without a tab.
    void closeTab(const QUuid& id);
    // The page title a tab's live page shows; none without a live page.
    std::optional<QString> pageTitle(const QUuid& tab) const;
    void setPageTitle(const QUuid& tab, std::optional<QString> title);

Q_SIGNALS:
    void changed();

private:
    std::vector<BrowserTab> m_tabs;
    std::optional<QUuid> m_selected;
    QHash<QUuid, QString> m_pageTitles;
};

// A tab's caption: the page title without a leading unread count, else the
// address's host, else the address.
QString browserTabTitle(const std::optional<QString>& pageTitle, const QString& address);

} // namespace mirovanti
